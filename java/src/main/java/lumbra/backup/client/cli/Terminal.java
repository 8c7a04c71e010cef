package lumbra.backup.client.cli;

/**
 * Which standard streams are terminals. Java cannot tell for each stream alone, so the
 * launcher tests them ({@code [ -t 0 ]}, {@code [ -t 1 ]}, {@code [ -t 2 ]}) and passes the
 * answers as system properties; without the launcher none is a terminal.
 */
final class Terminal {
    private Terminal() {}

    static boolean stdin() {
        return Boolean.getBoolean("tarvex.stdin.tty");
    }

    static boolean stdout() {
        return Boolean.getBoolean("tarvex.stdout.tty");
    }

    static boolean stderr() {
        return Boolean.getBoolean("tarvex.stderr.tty");
    }
}
