package lumbra.backup.client.cli;

import java.io.IOException;
import java.io.PrintWriter;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.Callable;
import lumbra.backup.client.io.ExchangeVirtualEnum;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.Spec;

@Command(name = "list",
        mixinStandardHelpOptions = true,
        versionProvider = Tarvex.Version.class,
        description = {"Lists the backup components of a server.",
                "",
                "Lists the components of SERVER, one per line, as 'tarvex backup' takes them:"
                + " \"service|storage group\" for Exchange 2000, \"Exchange MDB Database\" and"
                + " \"Exchange DS Database\" for Exchange 5.5."},
        footer = {"", Tarvex.EXIT_STATUS})
final class ListCommand implements Callable<Integer> {
    @Spec
    private CommandSpec spec;

    @Parameters(index = "0", paramLabel = "SERVER", description = "the Exchange server")
    private String server;

    @Option(names = "--json", description = "one JSON object on standard output: the server"
            + " and its components")
    private boolean json;

    @Override
    public Integer call() throws IOException {
        TarvexLog.checkOnce(spec.commandLine().getErr());
        String[] components = ExchangeVirtualEnum.getInstances(server);
        PrintWriter out = spec.commandLine().getOut();
        if (json) {
            Map<String, Object> record = new LinkedHashMap<>();
            record.put("server", server);
            record.put("components", components == null ? List.of()
                    : List.of(components));
            out.println(Json.text(record));
        } else if (components != null) {
            for (String component : components) {
                out.println(component);
            }
        }
        out.flush();
        return 0;
    }
}
