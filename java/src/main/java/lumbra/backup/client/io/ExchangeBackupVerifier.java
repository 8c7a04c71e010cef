package lumbra.backup.client.io;

import java.io.IOException;
import java.io.InputStream;
import java.util.Objects;

/**
 * Checks a stored backup stream, as {@link ExchangeVirtualFileInputStream} delivered it,
 * without any server: the native restore readers read the whole stream, and every header,
 * signature, length and file size is checked, up to the end of the stream. The bytes are
 * read from an {@link InputStream} while the check runs; nothing is held but the names.
 */
public final class ExchangeBackupVerifier {
    static {
        System.loadLibrary("Tarvex");
    }

    /** The version word of an Exchange 2000 stream. */
    public static final int EXCHANGE_2000 = 2000;
    /** The version word of an Exchange 5.5 stream. */
    public static final int EXCHANGE_55 = 55;

    /** What a check meets, in stream order. Each method does nothing unless overridden. */
    public interface Listener {
        /** Exchange 2000: the service and storage group the stream holds. */
        default void storageGroup(String service, String storageGroup, int databaseCount) {}

        /** Exchange 2000: a database record, with its 16-byte GUID as the library gave it. */
        default void database(String name, byte[] guid, int fileCount) {}

        /** Exchange 2000: the number of log files after the database files. */
        default void logList(int logCount) {}

        /** Exchange 5.5: the component the stream holds. */
        default void component(String name, int fileCount) {}

        /** Exchange 5.5: the number of log files after the database files. */
        default void logCount(int logCount) {}

        /**
         * A database file whose bytes are all there. {@code database} is the index of its
         * Exchange 2000 database record; {@code typeCode} is Exchange 5.5's (else 0).
         * {@code size} is unsigned; {@code offset} is that of its file header.
         */
        default void databaseFile(String name, long size, long offset, int database,
                int typeCode) {}

        /** A log file whose bytes are all there. */
        default void logFile(String name, long size, long offset, int typeCode) {}
    }

    /** The outcome of a check. */
    public static final class Result {
        private final int code;
        private final int versionWord;
        private final boolean defect;
        private final long offset;
        private final String message;
        private final long length;

        Result(int code, int versionWord, boolean defect, long offset, String message,
                long length) {
            this.code = code;
            this.versionWord = versionWord;
            this.defect = defect;
            this.offset = offset;
            this.message = message;
            this.length = length;
        }

        /** True when the stream is a whole, sound backup. */
        public boolean isSound() {
            return !defect;
        }

        /** The HRESULT a restore would meet at the defect; 0 for a sound stream. */
        public int code() {
            return code;
        }

        /** 2000, 55, another word for a stream that is no backup, 0 if none was there. */
        public int versionWord() {
            return versionWord;
        }

        /** Where the defect is: the wrong element's first byte, or where the data ended. */
        public long offset() {
            return offset;
        }

        /** What is wrong; empty for a sound stream. */
        public String message() {
            return message;
        }

        /** Bytes read from the stream. */
        public long length() {
            return length;
        }
    }

    private final InputStream in;
    private final Listener listener;
    private Result result;

    private ExchangeBackupVerifier(InputStream in, Listener listener) {
        this.in = in;
        this.listener = listener;
    }

    /**
     * Reads {@code in} from its current position to the end of the backup it holds (one byte
     * past the end, to see that nothing follows) and tells {@code listener} what it meets.
     * A defect of the stream is a result, not an exception.
     *
     * @throws IOException when {@code in} fails, or the check cannot run
     */
    public static Result verify(InputStream in, Listener listener) throws IOException {
        ExchangeBackupVerifier verifier = new ExchangeBackupVerifier(
                Objects.requireNonNull(in, "in"), Objects.requireNonNull(listener, "listener"));
        verifier.check(new byte[65536]);
        if (verifier.result == null) {
            throw new IOException("the check ended without a result");
        }
        return verifier.result;
    }

    private native void check(byte[] buffer) throws IOException;

    // Called by the native check. Reads until len bytes or the end: fewer means the end.
    private int fill(byte[] buffer, int len) throws IOException {
        int filled = 0;
        while (filled < len) {
            int n = in.read(buffer, filled, len - filled);
            if (n < 0) {
                break;
            }
            filled += n;
        }
        return filled;
    }

    private void storageGroup(String service, String storageGroup, int databaseCount) {
        listener.storageGroup(service, storageGroup, databaseCount);
    }

    private void database(String name, byte[] guid, int fileCount) {
        listener.database(name, guid, fileCount);
    }

    private void logList(int logCount) {
        listener.logList(logCount);
    }

    private void component(String name, int fileCount) {
        listener.component(name, fileCount);
    }

    private void logCount(int logCount) {
        listener.logCount(logCount);
    }

    private void file(boolean log, String name, long size, long offset, int database,
            int typeCode) {
        if (log) {
            listener.logFile(name, size, offset, typeCode);
        } else {
            listener.databaseFile(name, size, offset, database, typeCode);
        }
    }

    private void finish(int code, int versionWord, boolean defect, long offset, String message,
            long length) {
        result = new Result(code, versionWord, defect, offset, message, length);
    }
}
