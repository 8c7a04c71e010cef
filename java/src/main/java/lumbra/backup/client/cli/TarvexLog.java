package lumbra.backup.client.cli;

import java.io.PrintWriter;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * Where the native library writes its {@code Tarvex.log}: the current directory. Failure
 * lines point at it; when it cannot be written the user hears so once, since the details of
 * any failure are then lost.
 */
final class TarvexLog {
    private static boolean told;

    private TarvexLog() {}

    static Path path() {
        return Paths.get("").toAbsolutePath().resolve("Tarvex.log");
    }

    /** " (details: /abs/Tarvex.log)", or nothing when the log cannot be written. */
    static String pointer() {
        return writable() ? " (details: " + path() + ")" : "";
    }

    static boolean writable() {
        Path log = path();
        if (Files.exists(log, LinkOption.NOFOLLOW_LINKS)) {
            return Files.isRegularFile(log, LinkOption.NOFOLLOW_LINKS) && Files.isWritable(log);
        }
        Path directory = log.getParent();
        return directory != null && Files.isDirectory(directory) && Files.isWritable(directory);
    }

    /** Says once per process that the log cannot be written, before a command uses the library. */
    static void checkOnce(PrintWriter err) {
        if (told || writable()) {
            return;
        }
        told = true;
        err.println("tarvex: warning: " + path() + " cannot be written (the current directory"
                + " is read-only, or the name is taken by something else than a file): the"
                + " library's details of any failure are lost; run tarvex from a writable"
                + " directory to keep them");
        err.flush();
    }
}
