package lumbra.backup.client.io;

import java.lang.ref.Cleaner;

/**
 * Ends the native stream of an {@link ExchangeVirtualFileInputStream} or
 * {@link ExchangeVirtualFileOutputStream} that was dropped without {@code close}: as an
 * aborted one (a backup truncates nothing, a restore completes nothing), its worker joined
 * and its handle released. The native {@code open} asks for the watch once it has bound the
 * stream.
 */
final class DroppedStreams {
    // Its native method is in the library that the stream classes have loaded before any
    // stream can be watched.
    private static final Cleaner CLEANER = Cleaner.create();

    private DroppedStreams() {}

    /** Called by the native {@code open}: watches {@code stream}, bound to {@code handle}. */
    static void watch(Object stream, int handle) {
        CLEANER.register(stream, new Abandon(handle));
    }

    // Holds the number alone, never the stream, so that the stream can become unreachable.
    // Handles are never handed out twice, so one already closed ends nothing.
    private static final class Abandon implements Runnable {
        private final int handle;

        Abandon(int handle) {
            this.handle = handle;
        }

        @Override
        public void run() {
            abandon(handle);
        }
    }

    private static native void abandon(int handle);
}
