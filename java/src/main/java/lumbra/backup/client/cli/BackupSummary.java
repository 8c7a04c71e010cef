package lumbra.backup.client.cli;

import java.io.PrintWriter;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import lumbra.backup.client.io.ExchangeBackupVerifier;

/** What a check read, printed as a summary: what the backup holds, file by file. */
final class BackupSummary implements ExchangeBackupVerifier.Listener {
    private static final class Database {
        final String name;
        final String guid;
        final List<String> files = new ArrayList<>();

        Database(String name, String guid) {
            this.name = name;
            this.guid = guid;
        }
    }

    private String service;
    private String storageGroup;
    private String component;
    private final List<Database> databases = new ArrayList<>();
    private final List<String> componentFiles = new ArrayList<>();
    private final List<String> logs = new ArrayList<>();
    private final List<String> logNames = new ArrayList<>();
    private int databaseFiles;
    private long databaseBytes;
    private long logBytes;

    @Override
    public void storageGroup(String service, String storageGroup, int databaseCount) {
        this.service = service;
        this.storageGroup = storageGroup;
    }

    @Override
    public void database(String name, byte[] guid, int fileCount) {
        databases.add(new Database(name, guidText(guid)));
    }

    @Override
    public void component(String name, int fileCount) {
        component = name;
    }

    @Override
    public void databaseFile(String name, long size, long offset, int database, int typeCode) {
        databaseFiles++;
        databaseBytes += size;
        if (component != null) {
            componentFiles.add(fileLine(name, size, typeCode));
        } else if (database < databases.size()) {
            databases.get(database).files.add(fileLine(name, size, -1));
        }
    }

    @Override
    public void logFile(String name, long size, long offset, int typeCode) {
        logBytes += size;
        logs.add(fileLine(name, size, component != null ? typeCode : -1));
        logNames.add(name);
    }

    void print(PrintWriter out, ExchangeBackupVerifier.Result result) {
        if (service != null) {
            out.println("Exchange 2000 backup");
            out.println("  service        " + service);
            out.println("  storage group  " + storageGroup);
            for (Database database : databases) {
                out.println("  database \"" + database.name + "\" " + database.guid);
                database.files.forEach(out::println);
            }
        } else if (component != null) {
            out.println("Exchange 5.5 backup");
            out.println("  component      " + component);
            out.println("  database files");
            componentFiles.forEach(out::println);
        } else {
            return;
        }
        out.println(service != null ? "  log and patch files" : "  log files");
        logs.forEach(out::println);
        StringBuilder total = new StringBuilder("  total: ");
        if (service != null) {
            total.append(count(databases.size(), "database")).append(", ");
        }
        total.append(count(databaseFiles, "database file")).append(" (")
                .append(Long.toUnsignedString(databaseBytes)).append(" bytes), ")
                .append(count(logs.size(), service != null ? "log or patch file" : "log file"))
                .append(" (")
                .append(Long.toUnsignedString(logBytes)).append(" bytes); stream ")
                .append(result.length()).append(" bytes");
        out.println(total);
    }

    /** What the backup holds, for --json. */
    Map<String, Object> record() {
        Map<String, Object> record = new LinkedHashMap<>();
        if (service != null) {
            record.put("service", service);
            record.put("storageGroup", storageGroup);
            List<Object> list = new ArrayList<>();
            for (Database database : databases) {
                Map<String, Object> d = new LinkedHashMap<>();
                d.put("name", database.name);
                d.put("guid", database.guid);
                list.add(d);
            }
            record.put("databases", list);
        } else if (component != null) {
            record.put("component", component);
        }
        record.put("databaseFiles", databaseFiles);
        record.put("databaseBytes", databaseBytes);
        record.put("logFiles", logs.size());
        record.put("logBytes", logBytes);
        List<Long> generations = new ArrayList<>();
        for (String name : logNames) {
            Long generation = StreamCheck.generationOf(name);
            if (generation != null) {
                generations.add(generation);
            }
        }
        record.put("generations", generations);
        return record;
    }

    private static String fileLine(String name, long size, int typeCode) {
        String line = String.format("    %14s  %s", Long.toUnsignedString(size), name);
        return typeCode < 0 ? line : line + "  (type " + typeCode + ")";
    }

    private static String count(int n, String noun) {
        return n + " " + noun + (n == 1 ? "" : "s");
    }

    /** The usual text form: the first three groups are stored little-endian. */
    static String guidText(byte[] g) {
        if (g == null || g.length != 16) {
            return "";
        }
        return String.format("{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12],
                g[13], g[14], g[15]);
    }
}
