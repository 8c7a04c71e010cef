package lumbra.backup.client.io;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;

class ExchangeBackupVerifierTest {
    // ---- streams written by hand, in the two layouts

    static final class Stream {
        private final ByteArrayOutputStream bytes = new ByteArrayOutputStream();

        Stream u32(long value) {
            ByteBuffer b = ByteBuffer.allocate(4).order(ByteOrder.LITTLE_ENDIAN);
            b.putInt((int) value);
            bytes.writeBytes(b.array());
            return this;
        }

        Stream u64(long value) {
            ByteBuffer b = ByteBuffer.allocate(8).order(ByteOrder.LITTLE_ENDIAN);
            b.putLong(value);
            bytes.writeBytes(b.array());
            return this;
        }

        Stream u16(int value) {
            bytes.write(value & 0xFF);
            bytes.write(value >>> 8);
            return this;
        }

        Stream raw(byte[] data) {
            bytes.writeBytes(data);
            return this;
        }

        // UTF-16LE units, no terminator added.
        Stream text(String units) {
            return raw(units.getBytes(StandardCharsets.UTF_16LE));
        }

        int size() {
            return bytes.size();
        }

        byte[] bytes() {
            return bytes.toByteArray();
        }
    }

    static byte[] pattern(int size, int seed) {
        byte[] data = new byte[size];
        for (int i = 0; i < size; i++) {
            data[i] = (byte) (seed + i * 13);
        }
        return data;
    }

    static String multi(String... entries) {
        StringBuilder list = new StringBuilder();
        for (String entry : entries) {
            list.append(entry).append('\0');
        }
        return list.append('\0').toString();
    }

    // One database with files of 20000 and 0 bytes, two logs of 10 and 1 bytes.
    static byte[] exchange2000() {
        String service = "Microsoft Information Store\0";
        String instance = "First Storage Group\0";
        String name = "Mailbox Store (EXCH1)\0\0";
        String files = multi("D:\\mdb\\priv1.edb", "D:\\mdb\\priv1.stm");
        String logs = multi("C:\\sg1\\E0000001.log", "C:\\sg1\\E0000002.log");
        Stream s = new Stream().u32(2000);
        s.u32(0x4B414260).u32(1).u32(service.length()).u32(instance.length()).u32(1);
        s.text(service).text(instance);
        s.u32(0x4B414260).raw(pattern(16, 1)).u32(name.length()).u32(files.length());
        s.text(name).text(files);
        s.u32(0x4C494660).u32(0).u64(20000).raw(pattern(20000, 2));
        s.u32(0x4C494660).u32(0).u64(0);
        s.u32(0x474F4C60).u32(logs.length()).text(logs);
        s.u32(0x4C494660).u32(0).u64(10).raw(pattern(10, 3));
        s.u32(0x4C494660).u32(0).u64(1).raw(pattern(1, 4));
        return s.bytes();
    }

    static Stream exchange55Head(String component, int fileCount) {
        String name = component + "\0";
        return new Stream().u32(55).u32(0x4B4142FF).u32(2).u32(fileCount).u32(name.length())
                .text(name);
    }

    static void exchange55File(Stream s, int typeCode, String name, byte[] data) {
        String stored = name + "\0";
        s.u32(0x4C4946FF).u32(0).u64(data.length).u16(typeCode).u16(0).u32(stored.length());
        s.text(stored).raw(data);
    }

    static byte[] exchange55() {
        Stream s = exchange55Head("Exchange MDB Database", 1);
        exchange55File(s, 1, "C:\\exchsrvr\\MDBDATA\\PRIV.EDB", pattern(70000, 5));
        s.u32(0x474F4CFF).u32(1);
        exchange55File(s, 0x21, "C:\\exchsrvr\\MDBDATA\\EDB00001.LOG", pattern(300, 6));
        return s.bytes();
    }

    // ---- what the listener heard

    static final class Recorder implements ExchangeBackupVerifier.Listener {
        final List<String> events = new ArrayList<>();
        byte[] guid;

        @Override
        public void storageGroup(String service, String storageGroup, int databaseCount) {
            events.add("group " + service + "|" + storageGroup + " " + databaseCount);
        }

        @Override
        public void database(String name, byte[] guid, int fileCount) {
            this.guid = guid;
            events.add("database " + name + " " + fileCount);
        }

        @Override
        public void logList(int logCount) {
            events.add("logs " + logCount);
        }

        @Override
        public void component(String name, int fileCount) {
            events.add("component " + name + " " + fileCount);
        }

        @Override
        public void logCount(int logCount) {
            events.add("logs " + logCount);
        }

        @Override
        public void databaseFile(String name, long size, long offset, int database,
                int typeCode) {
            events.add("file " + name + " " + size + " @" + offset + " db" + database + " t"
                    + typeCode);
        }

        @Override
        public void logFile(String name, long size, long offset, int typeCode) {
            events.add("log " + name + " " + size + " @" + offset + " t" + typeCode);
        }
    }

    static ExchangeBackupVerifier.Result verify(byte[] bytes, Recorder recorder)
            throws IOException {
        return ExchangeBackupVerifier.verify(new ByteArrayInputStream(bytes), recorder);
    }

    @Test
    void soundExchange2000StreamIsHeardElementByElement() throws IOException {
        byte[] bytes = exchange2000();
        Recorder recorder = new Recorder();

        ExchangeBackupVerifier.Result result = verify(bytes, recorder);

        assertTrue(result.isSound(), result.message());
        assertEquals(0, result.code());
        assertEquals(2000, result.versionWord());
        assertEquals(bytes.length, result.length());
        assertEquals("", result.message());
        assertEquals(List.of(
                "group Microsoft Information Store|First Storage Group 1",
                "database Mailbox Store (EXCH1) 2",
                "file D:\\mdb\\priv1.edb 20000 @264 db0 t0",
                "file D:\\mdb\\priv1.stm 0 @20280 db0 t0",
                "logs 2",
                "log C:\\sg1\\E0000001.log 10 @20386 t0",
                "log C:\\sg1\\E0000002.log 1 @20412 t0"), recorder.events);
        assertArrayEquals(pattern(16, 1), recorder.guid);
    }

    @Test
    void soundExchange55StreamIsHeardWithTypeCodes() throws IOException {
        byte[] bytes = exchange55();
        Recorder recorder = new Recorder();

        ExchangeBackupVerifier.Result result = verify(bytes, recorder);

        assertTrue(result.isSound(), result.message());
        assertEquals(55, result.versionWord());
        assertEquals(bytes.length, result.length());
        assertEquals(List.of(
                "component Exchange MDB Database 1",
                "file C:\\exchsrvr\\MDBDATA\\PRIV.EDB 70000 @64 db0 t1",
                "logs 1",
                "log C:\\exchsrvr\\MDBDATA\\EDB00001.LOG 300 @70154 t33"), recorder.events);
    }

    @Test
    void truncatedStreamIsADefectWhereTheDataEnds() throws IOException {
        byte[] whole = exchange2000();
        for (int cut : new int[] {1, 4, 23, 100, 250, 5000, whole.length - 1}) {
            ExchangeBackupVerifier.Result result =
                    verify(Arrays.copyOf(whole, cut), new Recorder());
            assertFalse(result.isSound(), "cut at " + cut);
            assertEquals(cut, result.offset(), result.message());
            assertEquals(0x8007001E, result.code());
            assertTrue(result.message().contains("ends at byte " + cut), result.message());
        }
    }

    @Test
    void corruptedSignatureIsADefectAtItsHeader() throws IOException {
        byte[] bytes = exchange55();
        bytes[64 + 2] ^= 0x40;  // the database file's header
        Recorder recorder = new Recorder();

        ExchangeBackupVerifier.Result result = verify(bytes, recorder);

        assertFalse(result.isSound());
        assertEquals(64, result.offset());
        assertEquals(0x80070570, result.code());
        assertEquals("header of database file 1 at byte 64: signature 4c0946ff, expected 4c4946ff",
                result.message());
        assertEquals(List.of("component Exchange MDB Database 1"), recorder.events);
    }

    @Test
    void bytesAfterTheEndAreADefect() throws IOException {
        byte[] whole = exchange55();
        byte[] bytes = Arrays.copyOf(whole, whole.length + 3);
        ExchangeBackupVerifier.Result result = verify(bytes, new Recorder());
        assertFalse(result.isSound());
        assertEquals(whole.length, result.offset());
        assertEquals(0x800703EE, result.code());
    }

    @Test
    void messageKeepsCharactersBeyondTheBasicPlane() throws IOException {
        String refused = "C:\\sg1\\a/\uD83D\uDE00.log";
        String logs = multi(refused);
        Stream s = new Stream().u32(2000).u32(0x4B414260).u32(1).u32(2).u32(2).u32(0);
        s.text("S\0").text("I\0").u32(0x474F4C60).u32(logs.length()).text(logs);
        s.u32(0x4C494660).u32(0).u64(0);

        ExchangeBackupVerifier.Result result = verify(s.bytes(), new Recorder());

        assertEquals(0x8007007B, result.code());
        assertEquals(40, result.offset());
        assertTrue(result.message().contains("\"" + refused + "\""), result.message());
    }

    @Test
    void manyFilesNeedNoMoreThanAFewLocalReferences() throws IOException {
        Stream s = exchange55Head("Exchange DS Database", 0);
        int logs = 20000;
        s.u32(0x474F4CFF).u32(logs);
        for (int i = 0; i < logs; i++) {
            exchange55File(s, 0x21, "L" + i, new byte[0]);
        }
        ExchangeBackupVerifier.Listener counter = new ExchangeBackupVerifier.Listener() {};
        ExchangeBackupVerifier.Result result =
                ExchangeBackupVerifier.verify(new ByteArrayInputStream(s.bytes()), counter);
        assertTrue(result.isSound(), result.message());
        assertEquals(s.size(), result.length());
    }

    @Test
    void failureOfTheInputStreamIsThrownUnchanged() {
        IOException failure = new IOException("disk went away");
        byte[] whole = exchange2000();
        InputStream failing = new InputStream() {
            private int position;

            @Override
            public int read() throws IOException {
                if (position == 300) {
                    throw failure;
                }
                return whole[position++] & 0xFF;
            }
        };
        IOException thrown = assertThrows(IOException.class,
                () -> ExchangeBackupVerifier.verify(failing, new Recorder()));
        assertSame(failure, thrown);
    }

    @Test
    void failureOfTheListenerIsThrownUnchanged() {
        IllegalStateException failure = new IllegalStateException("listener gave up");
        ExchangeBackupVerifier.Listener listener = new ExchangeBackupVerifier.Listener() {
            @Override
            public void databaseFile(String name, long size, long offset, int database,
                    int typeCode) {
                throw failure;
            }
        };
        IllegalStateException thrown = assertThrows(IllegalStateException.class,
                () -> ExchangeBackupVerifier.verify(new ByteArrayInputStream(exchange2000()),
                        listener));
        assertSame(failure, thrown);
    }

    @Test
    void nullArgumentsAreRefusedBeforeAnyNativeCall() {
        assertThrows(NullPointerException.class,
                () -> ExchangeBackupVerifier.verify(null, new Recorder()));
        assertThrows(NullPointerException.class,
                () -> ExchangeBackupVerifier.verify(new ByteArrayInputStream(new byte[0]), null));
    }
}
