package lumbra.backup.client.cli;

import java.io.IOException;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import picocli.CommandLine;

/**
 * {@code tarvex restore SERVER --manifest DIR/manifest.json}: per component, the chain that
 * the manifest's successful backups make (the newest full backup, then the logs-only backups
 * after it), restored in that order, each file checked against the digest the manifest holds.
 * A component whose chain has a gap is not restored; a failure ends that component's chain.
 */
final class ManifestRestore {
    private ManifestRestore() {}

    static int run(CommandLine commandLine, String server, Path manifest, boolean quiet,
            boolean json) throws IOException, InterruptedException {
        PrintWriter err = commandLine.getErr();
        Object parsed;
        try {
            parsed = JsonReader.parse(Files.readString(manifest, StandardCharsets.UTF_8));
        } catch (IOException | RuntimeException e) {
            throw new Failure("cannot read the manifest " + manifest + ": "
                    + Tarvex.messageOf(e), e);
        }
        if (!(parsed instanceof Map) || !(((Map<?, ?>) parsed).get("components") instanceof List)) {
            throw new Failure(manifest + " is no manifest of 'tarvex backup --all'");
        }
        Path directory = manifest.toAbsolutePath().getParent();
        Map<String, List<ChainCommand.Stored>> groups = new LinkedHashMap<>();
        Map<ChainCommand.Stored, String> digests = new LinkedHashMap<>();
        for (Object item : (List<?>) ((Map<?, ?>) parsed).get("components")) {
            if (!(item instanceof Map)) {
                continue;
            }
            Map<?, ?> entry = (Map<?, ?>) item;
            if (!"ok".equals(entry.get("result")) || !(entry.get("file") instanceof String)) {
                continue;
            }
            ChainCommand.Stored s = new ChainCommand.Stored(
                    directory.resolve((String) entry.get("file")).toString());
            s.key = String.valueOf(entry.get("component"));
            s.full = "full".equals(entry.get("kind"));
            if (entry.get("generations") instanceof List) {
                for (Object g : (List<?>) entry.get("generations")) {
                    if (g instanceof Number) {
                        s.generations.add(((Number) g).longValue());
                    }
                }
            }
            s.generations.sort(null);
            digests.put(s, entry.get("sha256") instanceof String ? (String) entry.get("sha256")
                    : null);
            groups.computeIfAbsent(s.key, k -> new ArrayList<>()).add(s);
        }
        if (groups.isEmpty()) {
            throw new Failure(manifest + " names no successful backup");
        }
        List<Object> results = new ArrayList<>();
        int failed = 0;
        for (Map.Entry<String, List<ChainCommand.Stored>> group : groups.entrySet()) {
            ChainCommand.Chain chain = ChainCommand.work(group.getKey(), group.getValue());
            Map<String, Object> result = new LinkedHashMap<>();
            result.put("component", group.getKey());
            List<String> restored = new ArrayList<>();
            result.put("restored", restored);
            results.add(result);
            if (!chain.continuous()) {
                failed++;
                String why = chain.problem != null ? chain.problem : String.join("; ", chain.gaps);
                result.put("result", "failed");
                result.put("error", "chain broken: " + why);
                Tarvex.printFailure(err, "restore of \"" + group.getKey() + "\" from " + manifest
                        + " not started: its chain is broken: " + why);
                continue;
            }
            String status = "ok";
            for (ChainCommand.Stored s : chain.order) {
                RestoreCommand.Restore restore = new RestoreCommand.Restore(server, s.file,
                        digests.get(s), manifest.toString());
                try {
                    int code = restore.run(err, quiet);
                    if (code != 0) {
                        return code;
                    }
                } catch (Failure e) {
                    Tarvex.printFailure(err, Tarvex.messageOf(e),
                            Failure.adviceFor(Failure.codeOf(e), true), e.hints());
                    status = "failed";
                    result.put("error", Tarvex.messageOf(e));
                    break;
                }
                restored.add(s.file);
                if (!quiet && !json) {
                    restore.printResult(err);
                }
            }
            result.put("result", status);
            if (!status.equals("ok")) {
                failed++;
            }
        }
        if (json) {
            Map<String, Object> record = new LinkedHashMap<>();
            record.put("server", server);
            record.put("manifest", manifest.toString());
            record.put("components", results);
            commandLine.getOut().println(Json.text(record));
            commandLine.getOut().flush();
        }
        return failed > 0 ? Tarvex.FAILED : 0;
    }
}
