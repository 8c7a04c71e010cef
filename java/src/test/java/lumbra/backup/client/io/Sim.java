package lumbra.backup.client.io;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;

/** The simulated servers of this test run: tarvex-sim over the run's own network root. */
final class Sim {
    private Sim() {}

    static final String COMPONENT = "Microsoft Information Store|First Storage Group";

    static Path root() {
        String root = System.getenv("TARVEX_NETWORK_ROOT");
        if (root == null) {
            throw new AssertionError("the test runner sets TARVEX_NETWORK_ROOT");
        }
        return Paths.get(root);
    }

    static Path tool() {
        String dir = System.getenv("TARVEX_SIM_DIR");
        if (dir == null) {
            throw new AssertionError("the test runner sets TARVEX_SIM_DIR");
        }
        return Paths.get(dir, "tarvex-sim");
    }

    /** Removes every server, so that each test starts from an empty network. */
    static void clear() {
        try (Stream<Path> entries = Files.walk(root())) {
            entries.sorted(Comparator.reverseOrder())
                    .filter(p -> !p.equals(root()))
                    .forEach(p -> {
                        try {
                            Files.delete(p);
                        } catch (IOException e) {
                            throw new UncheckedIOException(e);
                        }
                    });
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** Runs tarvex-sim and returns its output; fails the test on another exit status. */
    static String run(int expectedExit, String... args) {
        List<String> command = new ArrayList<>();
        command.add(tool().toString());
        command.add("--root");
        command.add(root().toString());
        command.addAll(List.of(args));
        try {
            Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
            process.getOutputStream().close();
            String output = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
            if (!process.waitFor(300, TimeUnit.SECONDS)) {
                process.destroyForcibly();
                throw new AssertionError("tarvex-sim did not end: " + command);
            }
            assertEquals(expectedExit, process.exitValue(), () -> command + "\n" + output);
            return output;
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new AssertionError(e);
        }
    }

    static String run(String... args) {
        return run(0, args);
    }

    /** The library calls the server has seen, one per line. */
    static List<String> trace(String server) {
        try {
            return Files.readAllLines(root().resolve(server).resolve("trace.log"), StandardCharsets.UTF_8);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
