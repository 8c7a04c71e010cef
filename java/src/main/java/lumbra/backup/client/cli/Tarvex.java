package lumbra.backup.client.cli;

import java.io.PrintWriter;
import java.util.concurrent.Callable;
import picocli.CommandLine;
import picocli.CommandLine.Command;
import picocli.CommandLine.Model.CommandSpec;
import picocli.CommandLine.Spec;

/**
 * The {@code tarvex} command. Exit status: 0 done, 1 failed (with the failure's message on
 * standard error), 2 wrong usage, 130 interrupted by Ctrl-C (143 by SIGTERM).
 */
@Command(name = "tarvex",
        mixinStandardHelpOptions = true,
        version = "tarvex 1.0",
        description = "Backs up, restores and checks Exchange components through Tarvex.",
        subcommands = {ListCommand.class, BackupCommand.class, RestoreCommand.class,
                VerifyCommand.class},
        footer = {"", "Exit status: 0 done, 1 failed, 2 wrong usage, 130 interrupted.",
                "Run 'tarvex COMMAND --help' for a command's options."})
public final class Tarvex implements Callable<Integer> {
    static final int FAILED = 1;
    static final int USAGE = 2;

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

    /** Runs the command line; help and listings go to {@code out}, everything else to {@code err}. */
    static int run(String[] args, PrintWriter out, PrintWriter err) {
        CommandLine commandLine = new CommandLine(new Tarvex());
        commandLine.setOut(out);
        commandLine.setErr(err);
        commandLine.setExecutionExceptionHandler((failure, line, parsed) -> {
            line.getErr().println("tarvex: " + messageOf(failure));
            line.getErr().flush();
            return FAILED;
        });
        int status = commandLine.execute(args);
        out.flush();
        err.flush();
        return status;
    }

    static String messageOf(Throwable failure) {
        String message = failure.getMessage();
        if (message == null || message.isEmpty()) {
            return failure.getClass().getSimpleName();
        }
        return message;
    }
}
