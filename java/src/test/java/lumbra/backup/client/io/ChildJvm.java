package lumbra.backup.client.io;

import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;

/** Runs a main class of the tests in a JVM of its own, for what only a process's standard
 *  output shows. The child gets the same class path, library path and -Xcheck:jni. */
final class ChildJvm {
    private ChildJvm() {}

    static final class Result {
        final int exitCode;
        final String output;

        Result(int exitCode, String output) {
            this.exitCode = exitCode;
            this.output = output;
        }
    }

    static Result run(Class<?> main, String... args) throws IOException, InterruptedException {
        Result result = launch(null, Map.of(), main, args);
        // The parent's runner watches its own output for -Xcheck:jni reports, not the child's.
        if (result.output.contains("WARNING in native method")
                || result.output.contains("FATAL ERROR in native method")
                || result.output.contains("WARNING: JNI local refs")) {
            throw new AssertionError("-Xcheck:jni in the child JVM:\n" + result.output);
        }
        return result;
    }

    /** The same child in {@code directory} (null: this one), with {@code environment} set
     *  over this process's (a null value removes the variable), started and left running:
     *  its standard output (with its errors) is the process's input stream. */
    static Process start(Path directory, Map<String, String> environment, Class<?> main,
            String... args) throws IOException {
        List<String> command = new ArrayList<>();
        command.add(Paths.get(System.getProperty("java.home"), "bin", "java").toString());
        command.add("-Xcheck:jni");
        command.add("-Djava.library.path=" + System.getProperty("java.library.path"));
        command.add("-cp");
        command.add(locationOf(main) + java.io.File.pathSeparator
                + locationOf(ExchangeVirtualFileInputStream.class));
        command.add(main.getName());
        command.addAll(List.of(args));
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        if (directory != null) {
            builder.directory(directory.toFile());
        }
        for (Map.Entry<String, String> variable : environment.entrySet()) {
            if (variable.getValue() == null) {
                builder.environment().remove(variable.getKey());
            } else {
                builder.environment().put(variable.getKey(), variable.getValue());
            }
        }
        Process process = builder.start();
        process.getOutputStream().close();
        return process;
    }

    /** As {@link #start}, run to its end; its output is not checked. */
    static Result launch(Path directory, Map<String, String> environment, Class<?> main,
            String... args) throws IOException, InterruptedException {
        Process process = start(directory, environment, main, args);
        byte[] output = process.getInputStream().readAllBytes();
        if (!process.waitFor(120, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new AssertionError("child JVM did not end");
        }
        return new Result(process.exitValue(), new String(output, StandardCharsets.UTF_8));
    }

    private static Path locationOf(Class<?> type) {
        try {
            return Paths.get(type.getProtectionDomain().getCodeSource().getLocation().toURI());
        } catch (URISyntaxException e) {
            throw new AssertionError(e);
        }
    }
}
