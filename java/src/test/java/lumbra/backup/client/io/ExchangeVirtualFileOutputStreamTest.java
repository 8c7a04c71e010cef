package lumbra.backup.client.io;

import static lumbra.backup.client.io.NativeAccess.assertErrorText;
import static lumbra.backup.client.io.NativeAccess.clearLog;
import static lumbra.backup.client.io.NativeAccess.handleOf;
import static lumbra.backup.client.io.NativeAccess.log;
import static lumbra.backup.client.io.NativeAccess.nativeWriteBytes;
import static lumbra.backup.client.io.NativeAccess.setHandle;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileNotFoundException;
import java.io.IOException;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class ExchangeVirtualFileOutputStreamTest {
    private static final int NO_OBJECT = 0x8007001F;
    private static final int SHORT_READ = 0x8007001E;
    private static final int INVALID_DATA = 0x8007000D;
    // Four bytes that no restore engine reads.
    private static final byte[] UNKNOWN_WORD = {0x11, 0x22, 0x33, 0x44};

    @BeforeEach
    void freshLog() {
        clearLog();
    }

    private static ExchangeVirtualFileOutputStream opened() throws FileNotFoundException {
        return new ExchangeVirtualFileOutputStream("NOSUCHSERVER");
    }

    @Test
    void openBindsAStreamAndCloseUnbindsIt() throws IOException {
        var stream = opened();
        assertNotEquals(0, handleOf(stream));
        stream.write(UNKNOWN_WORD);
        assertThrows(IOException.class, stream::close);
        assertEquals(0, handleOf(stream));
    }

    @Test
    void anUnknownVersionWordFailsTheRestoreWithInvalidDataAndALogLine() throws IOException {
        var stream = opened();
        stream.write(UNKNOWN_WORD);
        IOException thrown = assertThrows(IOException.class, stream::close);
        assertErrorText(INVALID_DATA, thrown);
        assertTrue(log().contains("44332211"), log());
    }

    @Test
    void writesAfterAnUnknownVersionWordFailOnceTheWorkerHasGone() throws IOException {
        var stream = opened();
        stream.write(UNKNOWN_WORD);
        byte[] piece = new byte[4096];
        // The worker reads nothing more: the pipe fills, or its closed end refuses the write.
        IOException thrown = null;
        for (int i = 0; i < 100_000 && thrown == null; i++) {
            try {
                stream.write(piece);
            } catch (IOException e) {
                thrown = e;
            }
        }
        assertTrue(thrown != null, "a write after the worker ended must fail");
        assertTrue(thrown.getMessage().startsWith("Error: ("), thrown.getMessage());
        assertErrorText(INVALID_DATA, assertThrows(IOException.class, stream::close));
    }

    @Test
    void writeOfAnIntWritesItsLowByteOnly() throws IOException {
        var stream = opened();
        for (int i = 0; i < 4; i++) {
            stream.write(0x1FF);
        }
        assertErrorText(INVALID_DATA, assertThrows(IOException.class, stream::close));
        assertTrue(log().contains("ffffffff"), log());
    }

    @Test
    void anEmptyNativeWriteWritesNothingAndDoesNotEndTheData() throws IOException {
        var stream = opened();
        stream.write(UNKNOWN_WORD, 0, 1);
        nativeWriteBytes(stream, UNKNOWN_WORD, 1, 0);
        nativeWriteBytes(stream, new byte[0], 0, 0);
        stream.write(UNKNOWN_WORD, 1, 3);
        // Had the empty writes ended the data, the worker would have seen one byte only.
        assertErrorText(INVALID_DATA, assertThrows(IOException.class, stream::close));
        assertTrue(log().contains("44332211"), log());
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, 3})
    void closingBeforeFourBytesReportsAShortRead(int bytes) throws IOException {
        var stream = opened();
        stream.write(UNKNOWN_WORD, 0, bytes);
        assertErrorText(SHORT_READ, assertThrows(IOException.class, stream::close));
    }

    @Test
    void closeTwiceThrowsTheSecondTime() throws IOException {
        var stream = opened();
        assertThrows(IOException.class, stream::close);
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, stream::close));
    }

    @Test
    void aStreamThatWasNeverOpenedRefusesEverything() {
        var stream = new ExchangeVirtualFileOutputStream();
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, () -> stream.write(1)));
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, () -> stream.write(new byte[3])));
        assertErrorText(NO_OBJECT,
                assertThrows(IOException.class, () -> nativeWriteBytes(stream, new byte[3], 0, 3)));
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, stream::close));
        // Nothing to write needs no stream, as in any OutputStream.
        assertDoesNotThrow(() -> stream.write(new byte[3], 1, 0));
    }

    @Test
    void aClosedStreamRefusesWrites() throws IOException {
        var stream = opened();
        assertThrows(IOException.class, stream::close);
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, () -> stream.write(1)));
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, () -> stream.write(new byte[2])));
    }

    @Test
    void openTwiceRefusesTheSecondAndKeepsTheFirst() throws IOException {
        var stream = opened();
        int handle = handleOf(stream);
        FileNotFoundException thrown =
                assertThrows(FileNotFoundException.class, () -> stream.open("OTHER"));
        assertEquals("Failed to create backup object", thrown.getMessage());
        assertEquals(handle, handleOf(stream));
        stream.write(UNKNOWN_WORD);
        assertErrorText(INVALID_DATA, assertThrows(IOException.class, stream::close));
    }

    @Test
    void aNullServerNameIsAParameterThatCannotBeObtained() throws IOException {
        var stream = new ExchangeVirtualFileOutputStream();
        FileNotFoundException thrown =
                assertThrows(FileNotFoundException.class, () -> stream.open(null));
        assertEquals("Error getting parameter", thrown.getMessage());
        assertEquals(0, handleOf(stream));
        stream.open("NOSUCHSERVER");
        assertErrorText(SHORT_READ, assertThrows(IOException.class, stream::close));
    }

    @Test
    void theNativeWriteIsCallableByItsOwnName() throws IOException {
        var unbound = new ExchangeVirtualFileOutputStream();
        assertErrorText(NO_OBJECT,
                assertThrows(IOException.class, () -> unbound.writeBytes(new byte[4], 0, 4)));
        var stream = opened();
        stream.writeBytes(new byte[] {0x11, 0x22, 0x33, 0x44, 0x55}, 1, 4);
        assertErrorText(INVALID_DATA, assertThrows(IOException.class, stream::close));
        assertTrue(log().contains("55443322"), log());
    }

    @Test
    void theNativeWriteRefusesANullArray() throws IOException {
        var stream = opened();
        assertErrorText(NO_OBJECT,
                assertThrows(IOException.class, () -> nativeWriteBytes(stream, null, 0, 1)));
        assertThrows(IOException.class, stream::close);
    }

    @ParameterizedTest
    @ValueSource(strings = {"-1,1", "0,-1", "0,5", "4,1", "5,0", "2147483647,2", "1,2147483647"})
    void theNativeWriteRefusesARangeOutsideTheArray(String range) throws IOException {
        String[] parts = range.split(",");
        int off = Integer.parseInt(parts[0]);
        int len = Integer.parseInt(parts[1]);
        var stream = opened();
        assertThrows(IndexOutOfBoundsException.class,
                () -> nativeWriteBytes(stream, new byte[4], off, len));
        // Nothing reached the pipe.
        assertErrorText(SHORT_READ, assertThrows(IOException.class, stream::close));
    }

    @Test
    void theJavaWriteChecksItsArgumentsBeforeTheNativeCall() {
        var stream = new ExchangeVirtualFileOutputStream();
        assertThrows(NullPointerException.class, () -> stream.write(null, 0, 1));
        assertThrows(IndexOutOfBoundsException.class, () -> stream.write(new byte[2], 1, 2));
        assertThrows(IndexOutOfBoundsException.class, () -> stream.write(new byte[2], -1, 1));
    }

    @Test
    void aHandleTheTableNeverIssuedIsRefused() {
        var stream = new ExchangeVirtualFileOutputStream();
        for (int handle : new int[] {1, -1, 0x12345678}) {
            setHandle(stream, handle);
            assertErrorText(NO_OBJECT, assertThrows(IOException.class, () -> stream.write(1)));
            assertErrorText(NO_OBJECT, assertThrows(IOException.class, stream::close));
            // A field that is not 0 counts as bound: open makes nothing and leaves it.
            FileNotFoundException refused = assertThrows(FileNotFoundException.class,
                    () -> stream.open("NOSUCHSERVER"));
            assertEquals("Failed to create backup object", refused.getMessage());
            assertEquals(handle, handleOf(stream));
        }
        setHandle(stream, 0);
    }

    @Test
    void theHandleOfAnInputStreamIsNotAnOutputStream() throws IOException {
        var restore = opened();
        var other = new ExchangeVirtualFileOutputStream();
        var input = new ExchangeVirtualFileInputStream();
        setHandle(input, handleOf(restore));
        // A restore stream behind an input stream's field is not read from.
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, input::read));
        assertErrorText(NO_OBJECT,
                assertThrows(IOException.class, () -> NativeAccess.nativeReadBytes(input, new byte[4], 0, 4)));
        setHandle(input, 0);
        int handle = handleOf(restore);
        restore.write(UNKNOWN_WORD);
        assertErrorText(INVALID_DATA, assertThrows(IOException.class, restore::close));
        // Once detached the handle is stale, whichever object holds it.
        setHandle(other, handle);
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, () -> other.write(1)));
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, other::close));
        setHandle(other, 0);
    }
}
