package lumbra.backup.client.cli;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;

/**
 * Where a backup's bytes go. A file is written under a temporary name beside it and takes its
 * name, with its {@code .sha256}, only when the whole backup has succeeded; a failed or
 * interrupted backup leaves nothing that looks complete.
 */
abstract class BackupSink {
    abstract void write(byte[] buffer, int off, int len) throws IOException;

    /** The backup succeeded: the bytes become the result. */
    abstract void commit(String sha256) throws IOException;

    /** The backup failed: whatever was written goes. Never throws. */
    abstract void discard();

    abstract String describe();

    /**
     * Standard output, through its file descriptor: System.out's PrintStream would swallow a
     * failed write, and a backup whose reader went away must fail.
     */
    static BackupSink standardOutput() {
        FileOutputStream out = new FileOutputStream(FileDescriptor.out);
        return new BackupSink() {
            @Override
            void write(byte[] buffer, int off, int len) throws IOException {
                out.write(buffer, off, len);
            }

            @Override
            void commit(String sha256) throws IOException {
                out.close();
            }

            @Override
            void discard() {}

            @Override
            String describe() {
                return "standard output";
            }
        };
    }

    static BackupSink file(Path file) throws IOException {
        if (Files.isDirectory(file)) {
            throw new IOException(file + " is a directory");
        }
        Path directory = file.toAbsolutePath().getParent();
        Path temporary;
        try {
            temporary = Files.createTempFile(directory, "." + file.getFileName() + ".", ".partial");
        } catch (IOException e) {
            throw new IOException("cannot write in " + directory + ": " + Tarvex.messageOf(e), e);
        }
        return new FileSink(file, temporary);
    }

    private static final class FileSink extends BackupSink {
        private final Path file;
        private final Path temporary;
        private final FileOutputStream out;

        FileSink(Path file, Path temporary) throws IOException {
            this.file = file;
            this.temporary = temporary;
            try {
                this.out = new FileOutputStream(temporary.toFile());
            } catch (IOException e) {
                Files.deleteIfExists(temporary);
                throw e;
            }
        }

        @Override
        void write(byte[] buffer, int off, int len) throws IOException {
            out.write(buffer, off, len);
        }

        @Override
        void commit(String sha256) throws IOException {
            try {
                out.getFD().sync();
                out.close();
                Files.move(temporary, file, StandardCopyOption.REPLACE_EXISTING,
                        StandardCopyOption.ATOMIC_MOVE);
            } catch (IOException e) {
                discard();
                throw e;
            }
            Sha256File.write(file, sha256);
        }

        @Override
        void discard() {
            try {
                out.close();
            } catch (IOException ignored) {
                // The file goes anyway.
            }
            try {
                Files.deleteIfExists(temporary);
            } catch (IOException ignored) {
                // Its name never looks complete.
            }
        }

        @Override
        String describe() {
            return file.toString();
        }
    }
}
