package lumbra.backup.client.io;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;

/** Child-JVM main: a backup ("backup SERVER COMPONENT") or a restore ("restore SERVER FILE")
 *  that says "under way" on standard output once a megabyte has moved, then goes on until
 *  the parent kills it. */
final class PeerUntilKilled {
    private PeerUntilKilled() {}

    private static final int MARK = 1 << 20;

    public static void main(String[] args) throws IOException {
        byte[] buffer = new byte[65536];
        long moved = 0;
        if (args[0].equals("backup")) {
            var stream = new ExchangeVirtualFileInputStream(args[1], args[2], 0);
            for (int n; (n = stream.read(buffer)) >= 0; ) {
                moved = say(moved, n);
            }
            stream.close();
        } else {
            byte[] backup = Files.readAllBytes(Paths.get(args[2]));
            var stream = new ExchangeVirtualFileOutputStream(args[1]);
            for (int off = 0; off < backup.length; off += 65536) {
                int len = Math.min(65536, backup.length - off);
                stream.write(backup, off, len);
                moved = say(moved, len);
            }
            stream.close();
        }
        System.out.println("ended");
    }

    private static long say(long before, int more) {
        if (before < MARK && before + more >= MARK) {
            System.out.println("under way");
            System.out.flush();
        }
        return before + more;
    }
}
