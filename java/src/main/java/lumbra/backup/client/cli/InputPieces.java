package lumbra.backup.client.cli;

import java.io.IOException;
import java.io.InputStream;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.TimeUnit;

/**
 * Reads a restore's input on a thread of its own, so that the thread that owns the restore
 * stream never waits on a terminal or a pipe and sees an interruption between pieces. The
 * thread is a daemon: a read blocked on standard input never keeps the process alive.
 */
final class InputPieces {
    /** A piece of input, the end (length -1), or the input's failure. */
    static final class Piece {
        final byte[] data;
        final int length;
        final IOException failure;

        Piece(byte[] data, int length, IOException failure) {
            this.data = data;
            this.length = length;
            this.failure = failure;
        }

        boolean isEnd() {
            return length < 0 && failure == null;
        }
    }

    private final InputStream in;
    private final BlockingQueue<Piece> pieces = new ArrayBlockingQueue<>(4);

    InputPieces(InputStream in) {
        this.in = in;
    }

    void start(String name) {
        Thread reader = new Thread(this::readAll, name);
        reader.setDaemon(true);
        reader.start();
    }

    /** The next piece, or null when none came within {@code millis}. */
    Piece next(long millis) throws InterruptedException {
        return pieces.poll(millis, TimeUnit.MILLISECONDS);
    }

    private void readAll() {
        try {
            while (true) {
                byte[] data = new byte[65536];
                int n = in.read(data);
                if (n < 0) {
                    pieces.put(new Piece(null, -1, null));
                    return;
                }
                if (n > 0) {
                    pieces.put(new Piece(data, n, null));
                }
            }
        } catch (IOException e) {
            try {
                pieces.put(new Piece(null, -1, e));
            } catch (InterruptedException ignored) {
                Thread.currentThread().interrupt();
            }
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
