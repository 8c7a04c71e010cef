package lumbra.backup.client.io;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.OutputStream;
import java.util.Objects;

/**
 * Restores a backup stream, as {@link ExchangeVirtualFileInputStream} delivered it, onto a
 * server while it is written. A stream is opened by {@link #open}, written, and closed
 * once: {@code close} ends the data, waits for the restore and throws if it failed; a
 * second {@code close} throws, as do writes on a stream that is not open. A stream dropped
 * without {@code close}, or closed from another thread while a write waits, ends the restore
 * as a failed one.
 */
public class ExchangeVirtualFileOutputStream extends OutputStream {
    static {
        System.loadLibrary("Tarvex");
    }

    // The native stream's handle; 0 while none is bound. Read and written by native code.
    private int _nativeObjectPtr;

    /** A stream that is not open yet. */
    public ExchangeVirtualFileOutputStream() {}

    /** Opens a restore onto {@code server}; see {@link #open}. */
    public ExchangeVirtualFileOutputStream(String server) throws FileNotFoundException {
        open(server);
    }

    /**
     * Starts a restore onto {@code server}.
     *
     * @throws FileNotFoundException when the restore cannot start, or a stream is already open
     */
    public native void open(String server) throws FileNotFoundException;

    /** Writes the low 8 bits of {@code b}. */
    @Override
    public native void write(int b) throws IOException;

    /** Returns once the restore has taken all {@code len} bytes. */
    @Override
    public void write(byte[] b, int off, int len) throws IOException {
        Objects.checkFromIndexSize(off, len, Objects.requireNonNull(b).length);
        if (len == 0) {
            return;
        }
        writeBytes(b, off, len);
    }

    /**
     * The native write behind {@link #write(byte[], int, int)}, without its Java checks. A
     * null array throws {@code IOException}, a range outside the array
     * {@code IndexOutOfBoundsException}.
     */
    public native void writeBytes(byte[] b, int off, int len) throws IOException;

    @Override
    public native void close() throws IOException;
}
