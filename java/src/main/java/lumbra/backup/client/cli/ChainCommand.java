package lumbra.backup.client.cli;

import java.io.BufferedInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.PrintWriter;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.Callable;
import java.util.stream.Collectors;
import lumbra.backup.client.io.ExchangeBackupVerifier;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.Spec;

@Command(name = "chain",
        mixinStandardHelpOptions = true,
        versionProvider = Tarvex.Version.class,
        description = {"Checks that stored backups form a continuous log chain.",
                "",
                "Reads each FILE (in any order; full and logs-only backups of either Exchange"
                + " version) through the restore's own readers, without any server, and"
                + " reports per storage group or component whether they form a continuous"
                + " sequence of log generations from a full backup, every gap and overlap with"
                + " the generations concerned, and the order in which to restore them. Exit"
                + " status 1 on a gap, a missing full backup or a file that is not sound."},
        footer = {"", Tarvex.EXIT_STATUS})
final class ChainCommand implements Callable<Integer> {
    @Spec
    private CommandSpec spec;

    @Parameters(index = "0..*", arity = "1..*", paramLabel = "FILE", description = "stored"
            + " backups")
    private List<String> files;

    @Option(names = "--json", description = "one JSON object on standard output")
    private boolean json;

    /** One stored backup, as far as the chain is concerned. */
    static final class Stored {
        final String file;
        String key;
        boolean full;
        String defect;
        final List<Long> generations = new ArrayList<>();

        Stored(String file) {
            this.file = file;
        }

        long first() {
            return generations.isEmpty() ? Long.MAX_VALUE : generations.get(0);
        }

        long last() {
            return generations.isEmpty() ? -1 : generations.get(generations.size() - 1);
        }

        String range() {
            return generations.isEmpty() ? "no logs" : span(first(), last());
        }
    }

    /** A storage group's or component's chain, worked out. */
    static final class Chain {
        final String key;
        final List<Stored> order = new ArrayList<>();
        final List<Stored> notNeeded = new ArrayList<>();
        final List<String> gaps = new ArrayList<>();
        final List<String> overlaps = new ArrayList<>();
        String problem;
        long first = -1;
        long last = -1;

        Chain(String key) {
            this.key = key;
        }

        boolean continuous() {
            return problem == null && gaps.isEmpty();
        }
    }

    @Override
    public Integer call() throws IOException {
        PrintWriter out = spec.commandLine().getOut();
        List<Stored> stored = new ArrayList<>();
        boolean unsound = false;
        for (String file : files) {
            Stored s = read(file);
            stored.add(s);
            unsound |= s.defect != null;
        }
        Map<String, List<Stored>> groups = new TreeMap<>();
        for (Stored s : stored) {
            if (s.defect == null) {
                groups.computeIfAbsent(s.key, k -> new ArrayList<>()).add(s);
            }
        }
        List<Chain> chains = new ArrayList<>();
        for (Map.Entry<String, List<Stored>> group : groups.entrySet()) {
            chains.add(work(group.getKey(), group.getValue()));
        }
        boolean broken = unsound || chains.stream().anyMatch(c -> !c.continuous());
        if (json) {
            out.println(Json.text(record(stored, chains, !broken)));
        } else {
            print(out, stored, chains);
            out.println(broken ? "chain: BROKEN" : "chain: every chain is continuous");
        }
        out.flush();
        return broken ? Tarvex.FAILED : 0;
    }

    static Stored read(String file) throws IOException {
        Stored s = new Stored(file);
        Path path = Paths.get(file);
        if (Files.isDirectory(path)) {
            throw new IOException(file + " is a directory: name backup files");
        }
        final String[] names = new String[2];
        final int[] databaseFiles = new int[1];
        ExchangeBackupVerifier.Listener listener = new ExchangeBackupVerifier.Listener() {
            @Override
            public void storageGroup(String service, String storageGroup, int databaseCount) {
                names[0] = service + "|" + storageGroup;
            }

            @Override
            public void component(String name, int fileCount) {
                names[1] = name;
            }

            @Override
            public void databaseFile(String name, long size, long offset, int database,
                    int typeCode) {
                databaseFiles[0]++;
            }

            @Override
            public void logFile(String name, long size, long offset, int typeCode) {
                Long generation = StreamCheck.generationOf(name);
                if (generation != null) {
                    s.generations.add(generation);
                }
            }
        };
        ExchangeBackupVerifier.Result result;
        try (InputStream in = new BufferedInputStream(Files.newInputStream(path), 1 << 16)) {
            result = ExchangeBackupVerifier.verify(in, listener);
        } catch (java.nio.file.NoSuchFileException e) {
            throw new IOException("cannot read " + file + ": no such file", e);
        }
        if (!result.isSound()) {
            s.defect = "defect at byte " + result.offset() + ": " + result.message();
        }
        s.key = names[0] != null ? names[0] : names[1];
        s.full = databaseFiles[0] > 0;
        s.generations.sort(Comparator.naturalOrder());
        return s;
    }

    /**
     * The chain starts at the newest full backup; the logs-only backups after it follow in
     * the order of their generations, each beginning at most one past where the one before
     * ended.
     */
    static Chain work(String key, List<Stored> backups) {
        Chain chain = new Chain(key);
        Stored base = backups.stream().filter(b -> b.full)
                .max(Comparator.comparingLong(Stored::last)).orElse(null);
        if (base == null) {
            chain.problem = "no full backup: a chain starts with one";
            return chain;
        }
        chain.order.add(base);
        List<Stored> logs = backups.stream().filter(b -> b != base)
                .sorted(Comparator.comparingLong(Stored::first).thenComparingLong(Stored::last))
                .collect(Collectors.toList());
        long end = base.last();
        chain.first = base.generations.isEmpty() ? -1 : base.first();
        holes(chain, base);
        for (Stored b : logs) {
            if (b.full || b.generations.isEmpty() || b.last() <= end) {
                chain.notNeeded.add(b);
                continue;
            }
            if (end >= 0 && b.first() > end + 1) {
                chain.gaps.add("generations " + span(end + 1, b.first() - 1) + " are missing"
                        + " between " + chain.order.get(chain.order.size() - 1).file + " and "
                        + b.file);
            } else if (end >= 0 && b.first() <= end) {
                chain.overlaps.add(b.file + " repeats generations " + span(b.first(), end)
                        + " of " + chain.order.get(chain.order.size() - 1).file);
            }
            holes(chain, b);
            chain.order.add(b);
            end = b.last();
        }
        chain.last = end;
        return chain;
    }

    private static void holes(Chain chain, Stored b) {
        for (int i = 1; i < b.generations.size(); i++) {
            long before = b.generations.get(i - 1);
            long at = b.generations.get(i);
            if (at > before + 1) {
                chain.gaps.add("generations " + span(before + 1, at - 1) + " are missing inside "
                        + b.file);
            }
        }
    }

    static String span(long from, long to) {
        return from == to ? Long.toString(from) : from + "-" + to;
    }

    private static void print(PrintWriter out, List<Stored> stored, List<Chain> chains) {
        for (Stored s : stored) {
            if (s.defect != null) {
                out.println(s.file + ": NOT SOUND: " + s.defect + " (tarvex verify " + s.file
                        + ")");
            }
        }
        for (Chain chain : chains) {
            out.println(chain.key);
            for (Stored s : chain.order) {
                out.printf("  %-9s  %s  generations %s%n", s.full ? "full" : "logs only",
                        s.file, s.range());
            }
            for (Stored s : chain.notNeeded) {
                out.printf("  %-9s  %s  generations %s: not needed (older than the chain)%n",
                        s.full ? "full" : "logs only", s.file, s.range());
            }
            if (chain.problem != null) {
                out.println("  BROKEN: " + chain.problem);
                continue;
            }
            for (String gap : chain.gaps) {
                out.println("  GAP: " + gap);
            }
            for (String overlap : chain.overlaps) {
                out.println("  overlap: " + overlap);
            }
            if (chain.gaps.isEmpty()) {
                out.println("  continuous: generations " + (chain.first < 0 ? "none"
                        : span(chain.first, chain.last)) + " from a full backup");
            }
            out.println("  restore in this order: " + chain.order.stream().map(s -> s.file)
                    .collect(Collectors.joining(" ")));
        }
    }

    private static Map<String, Object> record(List<Stored> stored, List<Chain> chains,
            boolean continuous) {
        Map<String, Object> record = new LinkedHashMap<>();
        record.put("continuous", continuous);
        List<Object> unsound = new ArrayList<>();
        for (Stored s : stored) {
            if (s.defect != null) {
                Map<String, Object> u = new LinkedHashMap<>();
                u.put("file", s.file);
                u.put("defect", s.defect);
                unsound.add(u);
            }
        }
        record.put("unsound", unsound);
        List<Object> list = new ArrayList<>();
        for (Chain chain : chains) {
            Map<String, Object> c = new LinkedHashMap<>();
            c.put("name", chain.key);
            c.put("continuous", chain.continuous());
            c.put("problem", chain.problem);
            c.put("first", chain.first);
            c.put("last", chain.last);
            c.put("restoreOrder", chain.order.stream().map(s -> s.file)
                    .collect(Collectors.toList()));
            c.put("notNeeded", chain.notNeeded.stream().map(s -> s.file)
                    .collect(Collectors.toList()));
            c.put("gaps", chain.gaps);
            c.put("overlaps", chain.overlaps);
            list.add(c);
        }
        record.put("chains", list);
        return record;
    }
}
