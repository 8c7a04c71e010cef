package lumbra.backup.client.io;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.util.Objects;

/**
 * The backup of one Exchange component, read as a stream of bytes while the server produces
 * it. A stream is opened by {@link #open}, read to its end (-1), and closed once: a second
 * {@code close} throws, as do reads on a stream that is not open. {@code skip} is not
 * supported, and {@code available} is always 1.
 *
 * <p>The backup counts only when a read has returned -1 and then {@code close} is called:
 * only then are the server's logs truncated (unless {@link #KEEP_LOGS}) and the backup ended
 * as successful. So close only once the bytes are stored. Any other end (a close before the
 * end, {@link #ShutdownExchange}, a stream dropped without close) truncates nothing and
 * makes {@code close} throw. A close from another thread ends a read blocked in this one.
 */
public class ExchangeVirtualFileInputStream extends InputStream {
    /** Full backup when clear; back up the transaction logs only when set. */
    public static final int LOGS_ONLY = 1;
    /** Do not truncate the transaction logs after the backup. */
    public static final int KEEP_LOGS = 2;

    static {
        System.loadLibrary("Tarvex");
    }

    // The native stream's handle; 0 while none is bound. Read and written by native code.
    private int _nativeObjectPtr;

    /** A stream that is not open yet. */
    public ExchangeVirtualFileInputStream() {}

    /** Opens the backup of {@code component} on {@code server}; see {@link #open}. */
    public ExchangeVirtualFileInputStream(String server, String component, int flags)
            throws FileNotFoundException {
        open(server, component, flags);
    }

    /**
     * Starts the backup of {@code component} (an Exchange 2000 "service|storage group" as
     * {@code ExchangeVirtualEnum} lists it, or an Exchange 5.5 database name) on
     * {@code server}, with {@link #LOGS_ONLY} and {@link #KEEP_LOGS} in {@code flags}.
     * Returns once the server has agreed to the backup.
     *
     * @throws FileNotFoundException when the backup cannot start, or a stream is already open
     */
    public native void open(String server, String component, int flags)
            throws FileNotFoundException;

    @Override
    public native int read() throws IOException;

    /** Reads what the backup has produced so far, at most {@code len} bytes. */
    @Override
    public int read(byte[] b, int off, int len) throws IOException {
        Objects.checkFromIndexSize(off, len, Objects.requireNonNull(b).length);
        if (len == 0) {
            return 0;
        }
        return readBytes(b, off, len);
    }

    /**
     * The native read behind {@link #read(byte[], int, int)}, without its Java checks: the
     * number of bytes read (at least 1), or -1 at the end of the stream. A null array throws
     * {@code IOException}, a range outside the array {@code IndexOutOfBoundsException}.
     */
    public native int readBytes(byte[] b, int off, int len) throws IOException;

    /** Not supported: always throws. */
    @Override
    public native long skip(long n) throws IOException;

    /** Always 1: a read may block until the server produces more. */
    @Override
    public native int available() throws IOException;

    /**
     * Ends the backup: waits for the server's side to finish and throws if the backup
     * failed, which it has unless a read returned -1 before. Throws when the stream is not
     * open (also on a second call).
     */
    @Override
    public native void close() throws IOException;

    /**
     * Aborts every backup running in this process. Their streams stay open; reading them
     * ends, and their {@code close} reports the failure.
     */
    public static native void ShutdownExchange();
}
