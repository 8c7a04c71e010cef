package lumbra.backup.client.cli;

import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.time.Instant;
import java.time.ZoneOffset;
import java.time.format.DateTimeFormatter;
import java.time.temporal.ChronoUnit;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import lumbra.backup.client.io.ExchangeVirtualEnum;
import picocli.CommandLine;

/**
 * {@code tarvex backup SERVER --all DIR}: every component the listing gives, a few at a time,
 * each into a file of its own named by component, kind and time (so that a directory holds a
 * chain over many runs), and DIR/manifest.json, which keeps the entries of earlier runs.
 */
final class WholeServer {
    private static final DateTimeFormatter STAMP =
            DateTimeFormatter.ofPattern("yyyyMMdd-HHmmss").withZone(ZoneOffset.UTC);

    private final CommandLine commandLine;
    private final String server;
    private final Path directory;
    private final Integer jobs;
    private final boolean logsOnly;
    private final boolean keepLogs;
    private final boolean quiet;
    private final boolean json;

    WholeServer(CommandLine commandLine, String server, String directory, Integer jobs,
            boolean logsOnly, boolean keepLogs, boolean quiet, boolean json) {
        this.commandLine = commandLine;
        this.server = server;
        this.directory = Paths.get(directory);
        this.jobs = jobs;
        this.logsOnly = logsOnly;
        this.keepLogs = keepLogs;
        this.quiet = quiet;
        this.json = json;
    }

    /** What one component's backup came to. */
    private static final class Outcome {
        BackupJob job;
        String file;
        String error;
        boolean interrupted;
    }

    int run() throws IOException, InterruptedException {
        PrintWriter err = commandLine.getErr();
        if (Files.exists(directory) && !Files.isDirectory(directory)) {
            throw new Failure(directory + " is not a directory");
        }
        Files.createDirectories(directory);
        String[] components;
        try {
            components = ExchangeVirtualEnum.getInstances(server);
        } catch (IOException e) {
            throw new Failure("cannot list the components of " + server + ": "
                    + Tarvex.messageOf(e), e);
        }
        if (components == null || components.length == 0) {
            throw new Failure(server + " lists no components");
        }
        Instant now = Instant.now().truncatedTo(ChronoUnit.SECONDS);
        String stamp = STAMP.format(now);
        int parallel = jobs != null ? jobs : Math.min(components.length, 4);
        ExecutorService pool = Executors.newFixedThreadPool(parallel, r -> {
            Thread t = new Thread(r, "tarvex backup");
            t.setDaemon(true);
            return t;
        });
        List<Future<Outcome>> futures = new ArrayList<>();
        for (String component : components) {
            String base = slug(server + " " + component) + (logsOnly ? ".logs." : ".full.")
                    + stamp;
            // Two runs in one second must not replace each other's backups.
            String name = base + ".tvx";
            for (int n = 2; Files.exists(directory.resolve(name)); n++) {
                name = base + "-" + n + ".tvx";
            }
            String chosen = name;
            futures.add(pool.submit(() -> backup(component, chosen)));
        }
        List<Outcome> outcomes = new ArrayList<>();
        try {
            for (Future<Outcome> future : futures) {
                try {
                    outcomes.add(future.get());
                } catch (ExecutionException e) {
                    Outcome failed = new Outcome();
                    failed.error = Tarvex.messageOf(e.getCause());
                    outcomes.add(failed);
                }
            }
        } finally {
            pool.shutdown();
        }

        Map<String, Object> manifest = writeManifest(now, outcomes);
        int failed = 0;
        boolean interrupted = false;
        for (Outcome o : outcomes) {
            interrupted |= o.interrupted;
            if (o.error != null || o.interrupted) {
                failed++;
            }
        }
        if (json) {
            commandLine.getOut().println(Json.text(manifest));
            commandLine.getOut().flush();
        }
        if (!quiet || failed > 0) {
            for (Outcome o : outcomes) {
                if (o.error != null) {
                    Tarvex.printFailure(err, o.error);
                } else if (o.interrupted) {
                    Tarvex.printFailure(err, o.job.what() + " interrupted; nothing was kept");
                } else if (!quiet && !json) {
                    err.printf("%s (%s) -> %s: %d bytes (%s) in %s%n", o.job.what(),
                            o.job.kind(), directory.resolve(o.file), o.job.bytes,
                            Units.bytes(o.job.bytes), Units.seconds(o.job.seconds));
                }
            }
            err.printf("backup of %s --all: %d of %d components backed up%s; manifest %s%n",
                    server, outcomes.size() - failed, outcomes.size(),
                    failed > 0 ? ", FAILED: " + failedNames(outcomes) : "",
                    directory.resolve("manifest.json"));
            err.flush();
        }
        if (interrupted) {
            return Interruption.exitStatus();
        }
        return failed > 0 ? Tarvex.FAILED : 0;
    }

    private static String failedNames(List<Outcome> outcomes) {
        List<String> names = new ArrayList<>();
        for (Outcome o : outcomes) {
            if (o.error != null || o.interrupted) {
                names.add(o.job != null ? "\"" + o.job.component + "\"" : "?");
            }
        }
        return String.join(", ", names);
    }

    private Outcome backup(String component, String name) {
        Outcome o = new Outcome();
        o.job = new BackupJob(server, component, logsOnly, keepLogs);
        o.file = name;
        try {
            BackupSink sink = BackupSink.open(directory.resolve(name).toString());
            Progress progress = new Progress(commandLine.getErr(), false, "backup", -1);
            o.interrupted = o.job.run(sink, progress) == BackupJob.INTERRUPTED;
        } catch (IOException | RuntimeException e) {
            o.error = Tarvex.messageOf(e);
        } catch (InterruptedException e) {
            o.interrupted = true;
        }
        return o;
    }

    /** DIR/manifest.json: this run's entries after those of earlier runs for this server. */
    private Map<String, Object> writeManifest(Instant now, List<Outcome> outcomes)
            throws IOException {
        Path file = directory.resolve("manifest.json");
        List<Object> entries = new ArrayList<>();
        if (Files.isRegularFile(file)) {
            try {
                Object earlier = JsonReader.parse(Files.readString(file, StandardCharsets.UTF_8));
                if (earlier instanceof Map && server.equalsIgnoreCase(
                        String.valueOf(((Map<?, ?>) earlier).get("server")))) {
                    Object list = ((Map<?, ?>) earlier).get("components");
                    if (list instanceof List) {
                        entries.addAll((List<?>) list);
                    }
                }
            } catch (IOException | RuntimeException e) {
                // An unreadable manifest is replaced; its backups stay in DIR.
            }
        }
        for (Outcome o : outcomes) {
            if (o.job == null) {
                continue;
            }
            Map<String, Object> entry = o.job.record(o.file, o.error != null ? "failed"
                    : o.interrupted ? "interrupted" : "ok");
            entry.remove("server");
            entry.put("time", now.toString());
            if (o.error != null) {
                entry.put("error", o.error);
            }
            if (o.error != null || o.interrupted) {
                entry.put("file", null);
            }
            entries.add(entry);
        }
        Map<String, Object> manifest = new LinkedHashMap<>();
        manifest.put("server", server);
        manifest.put("time", now.toString());
        manifest.put("components", entries);
        Path temporary = Files.createTempFile(directory, ".manifest.json.", ".partial");
        try {
            Files.writeString(temporary, Json.text(manifest) + "\n", StandardCharsets.UTF_8);
            Files.move(temporary, file, StandardCopyOption.REPLACE_EXISTING,
                    StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(temporary);
        }
        return manifest;
    }

    static String slug(String text) {
        return text.replaceAll("[^A-Za-z0-9]+", "_").replaceAll("^_|_$", "");
    }
}
