package lumbra.backup.client.cli;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.file.AtomicMoveNotSupportedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;

/**
 * Where a backup's bytes go. A regular file is written under a temporary name beside it (beside
 * a symbolic link's target, for a link) and is renamed into place only when all of the stream
 * is in it and on the disk; the file it replaces is kept under a hidden name until the server
 * has acknowledged the backup, so that an unacknowledged backup can be undone. A FIFO or a
 * character device is written straight into; standard output too. Nothing that is not a file
 * is ever replaced.
 */
abstract class BackupSink {
    private static final int S_IFMT = 0170000;
    private static final int S_IFIFO = 0010000;
    private static final int S_IFCHR = 0020000;
    private static final int S_IFREG = 0100000;

    abstract void write(byte[] buffer, int off, int len) throws IOException;

    /**
     * All of the stream is written: it goes to the disk, and a file takes its name. Only after
     * this may the stream be closed, which lets the server truncate its logs.
     */
    abstract void makeDurable() throws IOException;

    /** The server acknowledged the backup: the digest goes beside a file; what it replaced goes. */
    abstract void acknowledged(String sha256) throws IOException;

    /** The backup failed or was not acknowledged: a file is as it was before. Never throws. */
    abstract void undo();

    abstract String describe();

    /** True when the digest is written beside the backup (a file), false when only printed. */
    abstract boolean keepsDigest();

    /**
     * Opens where {@code name} says the backup goes, before the server is contacted, so that a
     * name that cannot hold a backup is refused at once.
     */
    static BackupSink open(String name) throws IOException {
        if (name.equals("-")) {
            return standardOutput();
        }
        Path given = Paths.get(name);
        Path target = followLinks(given);
        if (!Files.exists(target, LinkOption.NOFOLLOW_LINKS)) {
            Path directory = target.toAbsolutePath().getParent();
            if (directory == null || !Files.isDirectory(directory)) {
                throw new IOException("cannot write " + name + ": " + directory
                        + " is not a directory");
            }
            return FileSink.create(given, target);
        }
        int type = fileType(target);
        if (Files.isDirectory(target)) {
            throw new IOException(name + " is a directory: name a file in it, e.g. "
                    + given.resolve("backup.tvx"));
        }
        if (type == S_IFREG || type < 0 && Files.isRegularFile(target)) {
            return FileSink.create(given, target);
        }
        if (type == S_IFIFO || type == S_IFCHR) {
            return device(name, target);
        }
        throw new IOException(name + " is neither a file, a FIFO nor a character device:"
                + " a backup goes nowhere else");
    }

    /** A symbolic link is followed to where it points, even when nothing is there yet. */
    static Path followLinks(Path path) throws IOException {
        Path at = path;
        for (int hops = 0; hops < 40; hops++) {
            if (!Files.isSymbolicLink(at)) {
                return at;
            }
            Path target = Files.readSymbolicLink(at);
            Path parent = at.toAbsolutePath().getParent();
            at = parent == null ? target : parent.resolve(target);
        }
        throw new IOException(path + ": too many levels of symbolic links");
    }

    /** The file type bits of st_mode, or -1 where the file system does not tell them. */
    private static int fileType(Path path) {
        try {
            Object mode = Files.getAttribute(path, "unix:mode", LinkOption.NOFOLLOW_LINKS);
            return ((Integer) mode) & S_IFMT;
        } catch (IOException | UnsupportedOperationException | IllegalArgumentException e) {
            return -1;
        }
    }

    /**
     * Standard output, through its file descriptor: System.out's PrintStream would swallow a
     * failed write, and a backup whose reader went away must fail.
     */
    static BackupSink standardOutput() {
        return new StreamSink(new FileOutputStream(FileDescriptor.out), "standard output",
                Paths.get("/dev/stdout"));
    }

    private static BackupSink device(String name, Path target) throws IOException {
        try {
            return new StreamSink(new FileOutputStream(target.toFile()), name, target);
        } catch (IOException e) {
            throw new IOException("cannot write " + name + ": " + Tarvex.messageOf(e), e);
        }
    }

    /** A FIFO, a device or standard output: no temporary name, nothing to undo. */
    private static final class StreamSink extends BackupSink {
        private final FileOutputStream out;
        private final String name;
        private final Path path;

        StreamSink(FileOutputStream out, String name, Path path) {
            this.out = out;
            this.name = name;
            this.path = path;
        }

        @Override
        void write(byte[] buffer, int off, int len) throws IOException {
            out.write(buffer, off, len);
        }

        @Override
        void makeDurable() throws IOException {
            out.flush();
            // Standard output redirected into a file: that file goes to the disk as well.
            if (Files.isRegularFile(path)) {
                out.getFD().sync();
            }
            out.close();
        }

        @Override
        void acknowledged(String sha256) {}

        @Override
        void undo() {
            try {
                out.close();
            } catch (IOException ignored) {
                // Nothing more can be done for a stream.
            }
        }

        @Override
        String describe() {
            return name;
        }

        @Override
        boolean keepsDigest() {
            return false;
        }
    }

    private static final class FileSink extends BackupSink {
        private final Path given;
        private final Path file;
        private final Path temporary;
        private final FileOutputStream out;
        private Path previous;
        private boolean renamed;

        private FileSink(Path given, Path file, Path temporary) throws IOException {
            this.given = given;
            this.file = file;
            this.temporary = temporary;
            try {
                this.out = new FileOutputStream(temporary.toFile());
            } catch (IOException e) {
                Files.deleteIfExists(temporary);
                throw e;
            }
        }

        static FileSink create(Path given, Path file) throws IOException {
            Path directory = file.toAbsolutePath().getParent();
            Path temporary;
            try {
                temporary = Files.createTempFile(directory, "." + file.getFileName() + ".",
                        ".partial");
            } catch (IOException e) {
                throw new IOException("cannot write in " + directory + ": "
                        + Tarvex.messageOf(e), e);
            }
            return new FileSink(given, file, temporary);
        }

        @Override
        void write(byte[] buffer, int off, int len) throws IOException {
            out.write(buffer, off, len);
        }

        @Override
        void makeDurable() throws IOException {
            out.getFD().sync();
            out.close();
            if (Files.isRegularFile(file, LinkOption.NOFOLLOW_LINKS)) {
                // Kept until the server has acknowledged the new one.
                previous = file.resolveSibling("." + file.getFileName() + "."
                        + ProcessHandle.current().pid() + ".previous");
                Files.deleteIfExists(previous);
                try {
                    Files.createLink(previous, file);
                } catch (UnsupportedOperationException | FileSystemException e) {
                    Files.move(file, previous, StandardCopyOption.ATOMIC_MOVE);
                }
            }
            move(temporary, file);
            renamed = true;
        }

        @Override
        void acknowledged(String sha256) throws IOException {
            if (previous != null) {
                Files.deleteIfExists(previous);
                previous = null;
            }
            Sha256File.write(file, sha256);
        }

        @Override
        void undo() {
            try {
                out.close();
            } catch (IOException ignored) {
                // The file goes anyway.
            }
            try {
                if (!renamed) {
                    Files.deleteIfExists(temporary);
                    if (previous != null && !Files.exists(file, LinkOption.NOFOLLOW_LINKS)) {
                        move(previous, file);
                    } else if (previous != null) {
                        Files.deleteIfExists(previous);
                    }
                } else if (previous != null) {
                    move(previous, file);
                } else {
                    Files.deleteIfExists(file);
                }
                previous = null;
            } catch (IOException ignored) {
                // What is left has a name that never looks complete, or its old name.
            }
        }

        private static void move(Path from, Path to) throws IOException {
            try {
                Files.move(from, to, StandardCopyOption.REPLACE_EXISTING,
                        StandardCopyOption.ATOMIC_MOVE);
            } catch (AtomicMoveNotSupportedException e) {
                Files.move(from, to, StandardCopyOption.REPLACE_EXISTING);
            }
        }

        @Override
        String describe() {
            return given.toString();
        }

        @Override
        boolean keepsDigest() {
            return true;
        }
    }
}
