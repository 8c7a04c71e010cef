package lumbra.backup.client.io;

import static java.nio.charset.StandardCharsets.UTF_8;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * getInstances through the library just built, against simulated servers. Each listing runs in
 * a JVM of its own, so that it sees its own network root and, for the missing-library case, a
 * library path without the simulator.
 */
class ExchangeVirtualEnumTest {
    @TempDir Path work;
    private Path network;
    private Path cwd;

    @BeforeEach
    void makeDirectories() throws IOException {
        network = Files.createDirectories(work.resolve("network"));
        cwd = Files.createDirectories(work.resolve("cwd"));
    }

    @Test
    void twoServicesGiveTheirStorageGroupsInOrder() throws Exception {
        writeExchange2000("EXCH1", "[]",
                service("Microsoft Information Store", "First Storage Group"),
                service("Second Store", "SG A", "SG B"));

        Outcome outcome = list("EXCH1", true);

        assertEquals(
                List.of("Microsoft Information Store|First Storage Group",
                        "Second Store|SG A", "Second Store|SG B"),
                outcome.elements());
    }

    @Test
    void lastServiceFailingKeepsTheEntriesOfTheOthers() throws Exception {
        writeExchange2000("EXCH1",
                "[{\"kind\": \"fail\", \"call\": \"HrESEBackupPrepare\", \"code\": \"0xC7FF0040\","
                        + " \"use\": 2}]",
                service("Microsoft Information Store", "First Storage Group"),
                service("Second Store", "SG A", "SG B"));

        Outcome outcome = list("EXCH1", true);

        assertEquals(List.of("Microsoft Information Store|First Storage Group"),
                outcome.elements());
        assertTrue(log().contains("HrESEBackupPrepare failed (Second Store) c7ff0040"), log());
    }

    @Test
    void everyServiceFailingTurnsToExchange55() throws Exception {
        writeExchange2000("EXCH1",
                "[{\"kind\": \"fail\", \"call\": \"HrESEBackupPrepare\", \"code\": \"0xC7FF0040\","
                        + " \"thereafter\": true}]",
                service("Microsoft Information Store", "First Storage Group"),
                service("Second Store", "SG A"));

        Outcome outcome = list("EXCH1", true);

        // An Exchange 2000 server refuses the Exchange 5.5 probe too, with a code of EDBBCLI.DLL.
        outcome.assertIOException("Error: (c7fe");
        assertTrue(log().contains("GetInstances failed for EXCH1.\n"), log());
    }

    @Test
    void serverWithoutServicesGivesNull() throws Exception {
        writeExchange2000("EXCH1", "[]");

        Outcome outcome = list("EXCH1", true);

        assertEquals("null", outcome.result, outcome.output);
        assertFalse(log().contains("GetInstances failed"), log());
    }

    @Test
    void exchange55ServerGivesExactlyTheTwoDatabaseNames() throws Exception {
        writeExchange55("OLD55");

        Outcome outcome = list("OLD55", true);

        assertEquals(List.of("Exchange MDB Database", "Exchange DS Database"),
                outcome.elements());
    }

    @Test
    void noClientLibraryThrowsWithTheTextOfDllNotFound() throws Exception {
        writeExchange2000("EXCH1", "[]", service("Microsoft Information Store", "SG"));

        Outcome outcome = list("EXCH1", false);

        outcome.assertIOException("Error: (80070485) ");
    }

    @Test
    void nullServerThrowsWithTheTextOfGenFailure() throws Exception {
        Outcome outcome = list(null, true);

        outcome.assertIOException("Error: (8007001f) ");
    }

    @Test
    void unknownServerThrows() throws Exception {
        Outcome outcome = list("NOWHERE", true);

        assertTrue(outcome.result.startsWith("exception java.io.IOException Error: ("),
                outcome.output);
    }

    // --- simulated servers (simulator/README.md describes the format) ---

    private static String service(String annotation, String... groups) {
        StringBuilder json = new StringBuilder();
        json.append("{\"annotation\": ").append(quote(annotation)).append(", \"storageGroups\": [");
        for (int i = 0; i < groups.length; i++) {
            if (i > 0) {
                json.append(", ");
            }
            String directory = "C:\\Exchsrvr\\" + annotation.replace(' ', '_') + "\\" + i;
            json.append("{\"name\": ").append(quote(groups[i]))
                    .append(", \"id\": ").append(1000 + annotation.length() * 10 + i)
                    .append(", \"logs\": {\"directory\": ").append(quote(directory))
                    .append(", \"baseName\": \"E0").append(i).append("\", \"extension\": \".log\"}")
                    .append(", \"databases\": []}");
        }
        return json.append("]}").toString();
    }

    private void writeExchange2000(String name, String faults, String... services)
            throws IOException {
        writeServer(name, "{\"kind\": \"exchange2000\", \"name\": " + quote(name)
                + ", \"services\": [" + String.join(", ", services) + "], \"faults\": " + faults
                + "}");
    }

    private void writeExchange55(String name) throws IOException {
        String mdb = "{\"name\": \"Exchange MDB Database\", \"files\": [{\"path\":"
                + " \"C:\\\\exchsrvr\\\\MDBDATA\\\\PRIV.EDB\", \"size\": 4096, \"typeCode\": 1}],"
                + " \"logs\": {\"directory\": \"C:\\\\exchsrvr\\\\MDBDATA\", \"baseName\": \"EDB\","
                + " \"extension\": \".LOG\", \"typeCode\": 33}}";
        String ds = "{\"name\": \"Exchange DS Database\", \"files\": [{\"path\":"
                + " \"C:\\\\exchsrvr\\\\DSADATA\\\\DIR.EDB\", \"size\": 4096, \"typeCode\": 3}],"
                + " \"logs\": {\"directory\": \"C:\\\\exchsrvr\\\\DSADATA\", \"baseName\": \"EDB\","
                + " \"extension\": \".LOG\", \"typeCode\": 34}}";
        writeServer(name, "{\"kind\": \"exchange55\", \"name\": " + quote(name)
                + ", \"storeRunning\": true, \"components\": [" + mdb + ", " + ds
                + "], \"faults\": []}");
    }

    private void writeServer(String name, String description) throws IOException {
        Path directory = Files.createDirectories(network.resolve(name));
        Files.writeString(directory.resolve("server.json"), description, UTF_8);
    }

    private static String quote(String text) {
        return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
    }

    private String log() throws IOException {
        Path log = cwd.resolve("Tarvex.log");
        return Files.exists(log) ? Files.readString(log, UTF_8) : "";
    }

    // --- one listing in a JVM of its own ---

    /** What the listing JVM printed: its result line, and everything it wrote. */
    private static final class Outcome {
        final String result;
        final List<String> lines;
        final String output;

        Outcome(String output) {
            this.output = output;
            this.lines = List.of(output.split("\n"));
            this.result = lines.stream().filter(l -> l.startsWith("null") || l.startsWith("array ")
                    || l.startsWith("exception ")).findFirst().orElse("(no result)");
        }

        /** The elements of the array, which must have exactly as many as it announced. */
        List<String> elements() {
            assertTrue(result.startsWith("array "), output);
            int length = Integer.parseInt(result.substring("array ".length()));
            List<String> elements = new ArrayList<>();
            for (String line : lines) {
                if (line.startsWith("element ")) {
                    assertFalse(line.equals("element null"), output);
                    elements.add(Probe.unescape(line.substring("element ".length())));
                }
            }
            assertEquals(length, elements.size(), output);
            return elements;
        }

        void assertIOException(String textPrefix) {
            String prefix = "exception java.io.IOException " + textPrefix;
            assertTrue(result.startsWith(prefix) && result.length() > prefix.length(), output);
        }
    }

    private Outcome list(String server, boolean withSimulator)
            throws IOException, InterruptedException {
        Map<String, String> environment = new HashMap<>();
        environment.put("TARVEX_NETWORK_ROOT", network.toString());
        environment.put("TARVEX_REGISTRY", null);
        if (!withSimulator) {
            environment.put("LD_LIBRARY_PATH", null);
        }
        String[] args = server != null ? new String[] {server} : new String[0];
        ChildJvm.Result result = ChildJvm.launch(cwd, environment, Probe.class, args);
        String output = result.output;
        // Shown in the test's own output, where -Xcheck:jni complaints fail the run as well.
        System.out.print(output);
        assertEquals(0, result.exitCode, output);
        assertFalse(output.contains("WARNING in native method"), output);
        assertFalse(output.contains("FATAL ERROR in native method"), output);
        return new Outcome(output);
    }

    /** Lists one server (none given: a null server) and prints what came back. */
    static final class Probe {
        private Probe() {}

        public static void main(String[] args) {
            PrintStream out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, UTF_8);
            try {
                String[] instances = ExchangeVirtualEnum.getInstances(args.length > 0 ? args[0] : null);
                if (instances == null) {
                    out.println("null");
                    return;
                }
                out.println("array " + instances.length);
                for (String instance : instances) {
                    out.println(instance == null ? "element null" : "element " + escape(instance));
                }
            } catch (Exception e) {
                out.println("exception " + e.getClass().getName() + " " + escape(e.getMessage()));
            }
        }

        // One line per value: line breaks and backslashes are escaped.
        static String escape(String text) {
            if (text == null) {
                return "(null message)";
            }
            return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n");
        }

        static String unescape(String text) {
            StringBuilder plain = new StringBuilder();
            for (int i = 0; i < text.length(); i++) {
                char c = text.charAt(i);
                if (c == '\\' && i + 1 < text.length()) {
                    char next = text.charAt(++i);
                    plain.append(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
                } else {
                    plain.append(c);
                }
            }
            return plain.toString();
        }
    }
}
