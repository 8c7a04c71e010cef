package lumbra.backup.client.cli;

import java.io.IOException;
import java.io.PrintWriter;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.Callable;
import java.util.stream.Collectors;
import lumbra.backup.client.io.ExchangeVirtualEnum;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Option;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.Spec;

@Command(name = "backup",
        mixinStandardHelpOptions = true,
        versionProvider = Tarvex.Version.class,
        description = {"Backs up a component into a file or to standard output.",
                "",
                "Backs up COMPONENT of SERVER into FILE, or to standard output for FILE '-'."
                + " Beside a FILE goes FILE.sha256, for sha256sum -c. FILE is written under a"
                + " temporary name, goes to the disk and takes its name before the server is"
                + " told that the backup is stored; only then may the server truncate its"
                + " logs. A symbolic link is followed; a FIFO or a character device is written"
                + " straight into (the digest is printed instead); nothing else that is not a"
                + " file is replaced. If the server does not acknowledge the backup, FILE is"
                + " put back as it was. Ctrl-C ends the backup as failed: nothing is kept and"
                + " the server truncates no logs.",
                "",
                "With --all DIR, backs up every component of SERVER, each into its own file in"
                + " DIR with its digest, --jobs at a time, and writes DIR/manifest.json; one"
                + " failure does not stop the others."},
        footer = {"", Tarvex.EXIT_STATUS})
final class BackupCommand implements Callable<Integer> {
    @Spec
    private CommandSpec spec;

    @Parameters(index = "0", paramLabel = "SERVER", description = "the Exchange server")
    private String server;

    @Parameters(index = "1", arity = "0..1", paramLabel = "COMPONENT",
            description = "as 'tarvex list' names it, e.g. \"Microsoft Information Store|First"
                    + " Storage Group\" or \"Exchange MDB Database\"")
    private String component;

    @Parameters(index = "2", arity = "0..1", paramLabel = "FILE", description = "where the"
            + " backup goes; '-' for standard output")
    private String file;

    @Option(names = "--all", paramLabel = "DIR", description = "back up every component of"
            + " SERVER into DIR, with DIR/manifest.json")
    private String all;

    @Option(names = "--jobs", paramLabel = "N", description = "with --all: backups at a time"
            + " (default: the number of components, at most 4)")
    private Integer jobs;

    @Option(names = "--logs-only", description = "back up the transaction logs only")
    private boolean logsOnly;

    @Option(names = "--keep-logs", description = "do not truncate the logs after the backup")
    private boolean keepLogs;

    @Option(names = {"-q", "--quiet"}, description = "no progress and no result line")
    private boolean quiet;

    @Option(names = "--json", description = "one JSON object on standard output: server,"
            + " component, kind, file, bytes, seconds, sha256, the log generations held")
    private boolean json;

    @Override
    public Integer call() throws IOException, InterruptedException {
        if (all != null) {
            if (component != null) {
                throw new ParameterException(spec.commandLine(),
                        "--all DIR takes no COMPONENT or FILE");
            }
            if (jobs != null && jobs < 1) {
                throw new ParameterException(spec.commandLine(), "--jobs must be 1 or more");
            }
            Interruption.install();
            TarvexLog.checkOnce(spec.commandLine().getErr());
            return new WholeServer(spec.commandLine(), server, all, jobs, logsOnly, keepLogs,
                    quiet, json).run();
        }
        if (component == null || file == null) {
            throw new ParameterException(spec.commandLine(), "Missing required parameters: "
                    + (component == null ? "'COMPONENT', " : "") + "'FILE' (or --all DIR)");
        }
        if (jobs != null) {
            throw new ParameterException(spec.commandLine(), "--jobs goes with --all DIR");
        }
        if (file.isEmpty()) {
            throw new ParameterException(spec.commandLine(),
                    "FILE is empty: name a file, or '-' for standard output");
        }
        if (file.equals("-") && Terminal.stdout()) {
            throw new ParameterException(spec.commandLine(),
                    "standard output is a terminal: redirect it, or name a FILE");
        }
        if (file.equals("-") && json) {
            throw new ParameterException(spec.commandLine(),
                    "--json writes to standard output: the backup cannot go there too");
        }
        // From here on, Ctrl-C only asks; list and verify own no server stream and keep the
        // JVM's own handling (they end at once, with 130).
        Interruption.install();
        PrintWriter err = spec.commandLine().getErr();
        TarvexLog.checkOnce(err);
        BackupSink sink = BackupSink.open(file);
        try {
            checkComponent(server, component);
        } catch (Failure e) {
            sink.undo();
            throw e;
        }
        BackupJob job = new BackupJob(server, component, logsOnly, keepLogs);
        Progress progress = new Progress(err, Terminal.stderr() && !quiet, "backup", -1);
        if (job.run(sink, progress) == BackupJob.INTERRUPTED) {
            Tarvex.printFailure(err, job.what() + " interrupted; nothing was kept");
            return Interruption.exitStatus();
        }
        if (json) {
            PrintWriter out = spec.commandLine().getOut();
            out.println(Json.text(job.record(file, "ok")));
            out.flush();
        } else if (!quiet) {
            err.printf("%s (%s) -> %s: %d bytes (%s) in %s, %s%s%n", job.what(), job.kind(),
                    sink.describe(), job.bytes, Units.bytes(job.bytes), Units.seconds(job.seconds),
                    Units.rate(job.bytes, job.seconds),
                    sink.keepsDigest() ? "" : ", sha256 " + job.sha256);
        }
        err.flush();
        return 0;
    }

    /**
     * A component that the server does not list is refused with the nearest names, before a
     * stream is opened. A listing that fails decides nothing: the stream's own answer stands.
     */
    static void checkComponent(String server, String component) throws Failure {
        String[] listed;
        try {
            listed = ExchangeVirtualEnum.getInstances(server);
        } catch (IOException | RuntimeException e) {
            return;
        }
        if (listed == null || listed.length == 0) {
            return;
        }
        for (String name : listed) {
            if (name.equalsIgnoreCase(component)) {
                return;
            }
        }
        throw new Failure(server + " has no component \"" + component + "\"; "
                + nearest(component, listed) + " (tarvex list " + server + ")");
    }

    static String nearest(String wanted, String[] listed) {
        String key = wanted.toLowerCase(Locale.ROOT);
        List<String> names = new ArrayList<>(List.of(listed));
        names.sort(Comparator.comparingInt(n -> distance(key, n.toLowerCase(Locale.ROOT))));
        int best = distance(key, names.get(0).toLowerCase(Locale.ROOT));
        int bound = Math.max(3, key.length() / 3);
        List<String> near = names.stream()
                .filter(n -> distance(key, n.toLowerCase(Locale.ROOT)) <= Math.min(bound, best + 2))
                .limit(3).collect(Collectors.toList());
        if (near.isEmpty()) {
            return "it has " + names.stream().limit(6).map(n -> "\"" + n + "\"")
                    .collect(Collectors.joining(", ")) + (names.size() > 6 ? ", ..." : "");
        }
        return "did you mean " + near.stream().map(n -> "\"" + n + "\"")
                .collect(Collectors.joining(" or ")) + "?";
    }

    /** Levenshtein distance. */
    static int distance(String a, String b) {
        int[] row = new int[b.length() + 1];
        for (int j = 0; j <= b.length(); j++) {
            row[j] = j;
        }
        for (int i = 1; i <= a.length(); i++) {
            int diagonal = row[0];
            row[0] = i;
            for (int j = 1; j <= b.length(); j++) {
                int above = row[j];
                row[j] = Math.min(Math.min(row[j] + 1, row[j - 1] + 1),
                        diagonal + (a.charAt(i - 1) == b.charAt(j - 1) ? 0 : 1));
                diagonal = above;
            }
        }
        return row[b.length()];
    }
}
