package lumbra.backup.client.cli;

import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import picocli.CommandLine;
import picocli.CommandLine.Model.ArgSpec;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Model.OptionSpec;
import picocli.CommandLine.Model.PositionalParamSpec;

/**
 * Writes the manual page tarvex(1), in troff, from the command definitions themselves, so
 * that it never says other than --help. The build runs it; it is no command of the tool.
 */
public final class ManPage {
    private ManPage() {}

    public static void main(String[] args) {
        String output = System.getProperty("tarvex.manpage.output");
        PrintWriter out;
        try {
            out = output != null
                    ? new PrintWriter(Files.newBufferedWriter(Paths.get(output),
                            StandardCharsets.UTF_8))
                    : new PrintWriter(new OutputStreamWriter(System.out, StandardCharsets.UTF_8),
                            true);
        } catch (IOException e) {
            System.err.println("ManPage: cannot write " + output + ": " + e.getMessage());
            System.exit(1);
            return;
        }
        CommandSpec top = Tarvex.commandLine().getCommandSpec();
        out.println(".TH TARVEX 1 \"\" \"" + escape(Tarvex.Version.text()) + "\" \"User Commands\"");
        out.println(".SH NAME");
        out.println("tarvex \\- " + escape(String.join(" ", top.usageMessage().description())));
        out.println(".SH SYNOPSIS");
        for (CommandLine sub : top.subcommands().values()) {
            if (sub.getCommandName().equals("help")) {
                continue;
            }
            out.println(".B tarvex " + sub.getCommandName());
            out.println(escape(synopsis(sub.getCommandSpec())));
            out.println(".br");
        }
        out.println(".SH COMMANDS");
        for (CommandLine sub : top.subcommands().values()) {
            CommandSpec spec = sub.getCommandSpec();
            if (sub.getCommandName().equals("help")) {
                continue;
            }
            out.println(".SS tarvex " + sub.getCommandName());
            for (String paragraph : spec.usageMessage().description()) {
                out.println(paragraph.isEmpty() ? ".PP" : escape(paragraph));
            }
            for (PositionalParamSpec p : spec.positionalParameters()) {
                out.println(".TP");
                out.println(".I " + escape(p.paramLabel()));
                out.println(escape(String.join(" ", p.description())));
            }
            for (OptionSpec o : spec.options()) {
                if (o.usageHelp() || o.versionHelp()) {
                    continue;
                }
                out.println(".TP");
                out.println(".B " + escape(String.join(", ", o.names()))
                        + (o.arity().max() > 0 ? " \\fI" + escape(o.paramLabel()) + "\\fR" : ""));
                out.println(escape(String.join(" ", o.description())));
            }
        }
        out.println(".SH OPTIONS");
        out.println(".TP\n.B \\-h, \\-\\-help\nprints the help of the command; also 'tarvex help"
                + " COMMAND'.\n.TP\n.B \\-V, \\-\\-version\nprints the version and the commit the"
                + " tool was built from.");
        out.println(".SH EXIT STATUS");
        out.println(escape(Tarvex.EXIT_STATUS));
        out.println(".SH ENVIRONMENT");
        out.println(".TP\n.B TARVEX_JAVA_OPTIONS\noptions for the Java virtual machine.\n"
                + ".TP\n.B JAVA_HOME\nthe Java runtime (else java on PATH).\n"
                + ".TP\n.B LD_LIBRARY_PATH, TARVEX_REGISTRY\nwhere ESEBCLI2.DLL and EDBBCLI.DLL"
                + " are found (the simulator).\n"
                + ".TP\n.B TARVEX_NETWORK_ROOT\nthe simulated network (the simulator).\n"
                + ".TP\n.B COMPUTERNAME\nthe computer an Exchange 5.5 restore runs on"
                + " (the simulator).");
        out.println(".SH FILES");
        out.println(".TP\n.B Tarvex.log\nthe library's log, in the current directory.");
        out.println(".SH SEE ALSO");
        out.println("sha256sum(1), tarvex-sim");
        out.close();
    }

    private static String synopsis(CommandSpec spec) {
        StringBuilder line = new StringBuilder();
        for (OptionSpec o : spec.options()) {
            if (o.usageHelp() || o.versionHelp()) {
                continue;
            }
            line.append('[').append(o.longestName());
            if (o.arity().max() > 0) {
                line.append(' ').append(o.paramLabel());
            }
            line.append("] ");
        }
        for (ArgSpec p : spec.positionalParameters()) {
            boolean optional = !p.required() || p.arity().min() == 0;
            line.append(optional ? "[" : "").append(p.paramLabel())
                    .append(p.arity().max() > 1 ? "..." : "").append(optional ? "] " : " ");
        }
        return line.toString().trim();
    }

    /** troff: backslashes, leading dots and quotes, and hyphens that must stay hyphens. */
    static String escape(String text) {
        String escaped = text.replace("\\", "\\e").replace("-", "\\-");
        if (escaped.startsWith(".") || escaped.startsWith("'")) {
            escaped = "\\&" + escaped;
        }
        return escaped;
    }
}
