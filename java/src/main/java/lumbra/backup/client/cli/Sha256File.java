package lumbra.backup.client.cli;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.List;
import java.util.Locale;

/**
 * {@code FILE.sha256} beside a stored backup, in the form {@code sha256sum -c} reads: the
 * digest in hexadecimal, two spaces, the file's name. A name with a backslash or a newline is
 * escaped as sha256sum escapes it (the line then begins with a backslash).
 */
final class Sha256File {
    private Sha256File() {}

    static MessageDigest newDigest() {
        try {
            return MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException e) {
            throw new IllegalStateException("every Java runtime has SHA-256", e);
        }
    }

    static String hex(byte[] digest) {
        StringBuilder text = new StringBuilder(digest.length * 2);
        for (byte b : digest) {
            text.append(Character.forDigit((b >> 4) & 0xF, 16)).append(Character.forDigit(b & 0xF, 16));
        }
        return text.toString();
    }

    static Path beside(Path file) {
        return file.resolveSibling(file.getFileName() + ".sha256");
    }

    /** The line for {@code name}, with its newline. */
    static String line(String digest, String name) {
        if (name.indexOf('\\') < 0 && name.indexOf('\n') < 0) {
            return digest + "  " + name + "\n";
        }
        return "\\" + digest + "  " + name.replace("\\", "\\\\").replace("\n", "\\n") + "\n";
    }

    /** Writes FILE.sha256 under a temporary name and renames it, as the backup itself. */
    static void write(Path file, String digest) throws IOException {
        Path target = beside(file);
        Path temporary = Files.createTempFile(target.toAbsolutePath().getParent(),
                "." + target.getFileName() + ".", ".partial");
        try {
            Files.writeString(temporary, line(digest, file.getFileName().toString()),
                    StandardCharsets.UTF_8);
            Files.move(temporary, target, java.nio.file.StandardCopyOption.REPLACE_EXISTING,
                    java.nio.file.StandardCopyOption.ATOMIC_MOVE);
        } finally {
            Files.deleteIfExists(temporary);
        }
    }

    /**
     * The digest that {@code sums} names for a file called {@code name}, in lower case.
     *
     * @throws IOException when the file cannot be read, or holds no well-formed line for it
     */
    static String expected(Path sums, String name) throws IOException {
        List<String> lines = Files.readAllLines(sums, StandardCharsets.UTF_8);
        for (String line : lines) {
            boolean escaped = line.startsWith("\\");
            String rest = escaped ? line.substring(1) : line;
            int space = rest.indexOf(' ');
            if (space != 64 || rest.length() < 66) {
                continue;
            }
            String digest = rest.substring(0, 64);
            char mode = rest.charAt(65);
            if (!digest.matches("[0-9A-Fa-f]{64}") || (mode != ' ' && mode != '*')) {
                continue;
            }
            String listed = rest.substring(66);
            if (escaped) {
                listed = unescape(listed);
            }
            int slash = listed.lastIndexOf('/');
            if (listed.substring(slash + 1).equals(name)) {
                return digest.toLowerCase(Locale.ROOT);
            }
        }
        throw new IOException(sums + " has no SHA-256 line for " + name);
    }

    private static String unescape(String text) {
        StringBuilder out = new StringBuilder(text.length());
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '\\' && i + 1 < text.length()) {
                char next = text.charAt(++i);
                out.append(next == 'n' ? '\n' : next);
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }
}
