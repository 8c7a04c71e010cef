package lumbra.backup.client.cli;

import java.io.IOException;
import java.io.PrintWriter;
import java.util.concurrent.Callable;
import lumbra.backup.client.io.ExchangeVirtualEnum;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.Spec;

@Command(name = "list",
        mixinStandardHelpOptions = true,
        version = "tarvex 1.0",
        description = {"Lists the backup components of a server.",
                "",
                "Lists the components of SERVER, one per line, as 'tarvex backup' takes them:"
                + " \"service|storage group\" for Exchange 2000, \"Exchange MDB Database\" and"
                + " \"Exchange DS Database\" for Exchange 5.5."})
final class ListCommand implements Callable<Integer> {
    @Spec
    private CommandSpec spec;

    @Parameters(index = "0", paramLabel = "SERVER", description = "the Exchange server")
    private String server;

    @Override
    public Integer call() throws IOException {
        String[] components = ExchangeVirtualEnum.getInstances(server);
        PrintWriter out = spec.commandLine().getOut();
        if (components != null) {
            for (String component : components) {
                out.println(component);
            }
        }
        out.flush();
        return 0;
    }
}
