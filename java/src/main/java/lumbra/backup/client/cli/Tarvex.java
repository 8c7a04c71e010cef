package lumbra.backup.client.cli;

import java.io.IOException;
import java.io.InputStream;
import java.io.PrintWriter;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.concurrent.Callable;
import picocli.CommandLine;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.ParameterException;
import picocli.CommandLine.Spec;

/**
 * The {@code tarvex} command. Exit status: 0 done, 1 failed (with the failure's message on
 * standard error), 2 wrong usage, 130 interrupted by Ctrl-C (143 by SIGTERM).
 */
@Command(name = "tarvex",
        mixinStandardHelpOptions = true,
        versionProvider = Tarvex.Version.class,
        description = "Backs up, restores and checks Exchange components through Tarvex.",
        subcommands = {ListCommand.class, BackupCommand.class, RestoreCommand.class,
                VerifyCommand.class, ChainCommand.class, CommandLine.HelpCommand.class},
        footer = {"", Tarvex.EXIT_STATUS,
                "Run 'tarvex help COMMAND' or 'tarvex COMMAND --help' for a command's options."})
public final class Tarvex implements Callable<Integer> {
    static final int FAILED = 1;
    static final int USAGE = 2;
    static final String EXIT_STATUS = "Exit status: 0 done, 1 failed, 2 wrong usage,"
            + " 130 interrupted (Ctrl-C), 143 terminated (SIGTERM).";

    @Spec
    private CommandSpec spec;

    /** No command given: the overview, as wrong usage. */
    @Override
    public Integer call() {
        spec.commandLine().usage(spec.commandLine().getErr());
        return USAGE;
    }

    /** Runs the command line and exits with its status. */
    public static void main(String[] args) {
        PrintWriter out = new PrintWriter(System.out, true);
        PrintWriter err = new PrintWriter(System.err, true);
        System.exit(run(args, out, err));
    }

    static CommandLine commandLine() {
        return new CommandLine(new Tarvex());
    }

    /** Runs the command line; help and listings go to {@code out}, everything else to {@code err}. */
    static int run(String[] args, PrintWriter out, PrintWriter err) {
        CommandLine commandLine = commandLine();
        commandLine.setOut(out);
        commandLine.setErr(err);
        commandLine.setExecutionExceptionHandler((failure, line, parsed) -> {
            boolean restore = "restore".equals(line.getCommandName());
            List<String> hints = failure instanceof Failure ? ((Failure) failure).hints()
                    : List.of();
            printFailure(line.getErr(), messageOf(failure),
                    Failure.adviceFor(Failure.codeOf(failure), restore), hints);
            return FAILED;
        });
        commandLine.setParameterExceptionHandler(Tarvex::usageError);
        int status = commandLine.execute(args);
        out.flush();
        err.flush();
        return status;
    }

    /** One failure line, pointing at the log, then each piece of advice on a line of its own. */
    @SafeVarargs
    static void printFailure(PrintWriter err, String message, List<String>... advice) {
        err.println("tarvex: " + message + TarvexLog.pointer());
        for (List<String> lines : advice) {
            for (String line : lines) {
                err.println("tarvex: hint: " + line);
            }
        }
        err.flush();
    }

    /**
     * A usage error is one line naming the problem, an unknown option before anything else,
     * and where the command's help is; the whole help would hide the line.
     */
    private static int usageError(ParameterException e, String[] args) {
        CommandLine line = e.getCommandLine();
        PrintWriter err = line.getErr();
        String message = e.getMessage();
        String unknown = firstUnknownOption(line, args);
        if (unknown != null) {
            message = "Unknown option: '" + unknown + "'";
        }
        err.println("tarvex: " + message);
        String name = line.getCommandSpec().qualifiedName();
        err.println("see '" + name + " --help'" + (line.getParent() == null
                ? " or 'tarvex help COMMAND'" : ""));
        err.flush();
        return USAGE;
    }

    private static String firstUnknownOption(CommandLine line, String[] args) {
        if (line.getParent() == null) {
            return null;
        }
        boolean inCommand = false;
        for (String arg : args) {
            if (!inCommand) {
                inCommand = arg.equals(line.getCommandName());
                continue;
            }
            if (arg.equals("--")) {
                return null;
            }
            if (arg.startsWith("-") && arg.length() > 1) {
                String name = arg.contains("=") ? arg.substring(0, arg.indexOf('=')) : arg;
                if (line.getCommandSpec().findOption(name) == null
                        && !(name.length() > 2 && !name.startsWith("--")
                                && line.getCommandSpec().findOption(name.substring(0, 2)) != null)) {
                    return name;
                }
            }
        }
        return null;
    }

    static String messageOf(Throwable failure) {
        String message = failure.getMessage();
        if (message == null || message.isEmpty()) {
            return failure.getClass().getSimpleName();
        }
        return message;
    }

    /** The version and the commit the jar was built from (written into it by the build). */
    static final class Version implements CommandLine.IVersionProvider {
        static String text() {
            String commit = "unknown";
            try (InputStream in = Tarvex.class.getResourceAsStream("commit.txt")) {
                if (in != null) {
                    String read = new String(in.readAllBytes(), StandardCharsets.UTF_8).trim();
                    if (!read.isEmpty()) {
                        commit = read;
                    }
                }
            } catch (IOException e) {
                // Stays "unknown".
            }
            return "tarvex 1.1 (commit " + commit + ")";
        }

        @Override
        public String[] getVersion() {
            return new String[] {text()};
        }
    }
}
