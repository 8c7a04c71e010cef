package lumbra.backup.client.io;

import static lumbra.backup.client.io.NativeAccess.assertErrorText;
import static lumbra.backup.client.io.NativeAccess.clearLog;
import static lumbra.backup.client.io.NativeAccess.handleOf;
import static lumbra.backup.client.io.NativeAccess.log;
import static lumbra.backup.client.io.NativeAccess.nativeReadBytes;
import static lumbra.backup.client.io.NativeAccess.setHandle;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.FileNotFoundException;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class ExchangeVirtualFileInputStreamTest {
    private static final int NO_OBJECT = 0x8007001F;
    private static final String NO_SERVER = "NOSUCHSERVER";
    private static final String COMPONENT = "Microsoft Information Store|First Storage Group";

    @Test
    void aFailedOpenLeavesNothingBoundAndAnotherOpenCanFollow() {
        var stream = new ExchangeVirtualFileInputStream();
        for (int attempt = 0; attempt < 2; attempt++) {
            FileNotFoundException thrown = assertThrows(FileNotFoundException.class,
                    () -> stream.open(NO_SERVER, COMPONENT, 0));
            // The start result's text, never "Failed to create backup object".
            assertTrue(thrown.getMessage().startsWith("Error: ("), thrown.getMessage());
            assertEquals(0, handleOf(stream));
        }
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, stream::close));
    }

    @Test
    void aFailedOpenTakesItsTextBeforeTheCloseLogsTheWorkersResult() {
        clearLog();
        var stream = new ExchangeVirtualFileInputStream();
        String text = assertThrows(FileNotFoundException.class,
                () -> stream.open(NO_SERVER, COMPONENT, 0)).getMessage();
        // The exception's lookup, the close's lookup, then the close's own line.
        List<String> lines = new ArrayList<>();
        for (String line : log().split("\n")) {
            String entry = line.substring(line.indexOf(" - ") + 3);
            if (entry.contains(text)) {
                lines.add(entry.equals(text) ? "text" : entry.startsWith("[") ? "lookup" : entry);
            }
        }
        assertEquals(List.of("lookup", "lookup", "text"), lines, log());
    }

    @Test
    void theOpeningConstructorThrowsWhatOpenThrows() {
        assertThrows(FileNotFoundException.class,
                () -> new ExchangeVirtualFileInputStream(NO_SERVER, COMPONENT, 3));
    }

    @Test
    void aStreamThatWasNeverOpenedRefusesReadsAndClose() {
        var stream = new ExchangeVirtualFileInputStream();
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, stream::read));
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, () -> stream.read(new byte[8])));
        assertErrorText(NO_OBJECT,
                assertThrows(IOException.class, () -> nativeReadBytes(stream, new byte[8], 0, 8)));
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, stream::close));
        assertErrorText(NO_OBJECT, assertThrows(IOException.class, stream::close));
    }

    @Test
    void theNativeReadIsCallableByItsOwnName() {
        var stream = new ExchangeVirtualFileInputStream();
        assertErrorText(NO_OBJECT,
                assertThrows(IOException.class, () -> stream.readBytes(new byte[8], 0, 8)));
    }

    @Test
    void anEmptyReadNeedsNoStream() throws IOException {
        var stream = new ExchangeVirtualFileInputStream();
        assertEquals(0, stream.read(new byte[4], 2, 0));
    }

    @Test
    void availableIsOneInEveryState() throws IOException {
        var stream = new ExchangeVirtualFileInputStream();
        assertEquals(1, stream.available());
        assertThrows(FileNotFoundException.class, () -> stream.open(NO_SERVER, COMPONENT, 0));
        assertEquals(1, stream.available());
        assertThrows(IOException.class, stream::close);
        assertEquals(1, stream.available());
        setHandle(stream, 0x7654321);
        assertEquals(1, stream.available());
        setHandle(stream, 0);
    }

    @ParameterizedTest
    @ValueSource(longs = {0, 1, -1, Long.MAX_VALUE})
    void skipIsNotSupported(long n) {
        var stream = new ExchangeVirtualFileInputStream();
        IOException thrown = assertThrows(IOException.class, () -> stream.skip(n));
        assertEquals("Not supported", thrown.getMessage());
    }

    @Test
    void nullParametersCannotBeObtained() {
        var stream = new ExchangeVirtualFileInputStream();
        String[][] cases = {{null, COMPONENT}, {NO_SERVER, null}, {null, null}};
        for (String[] args : cases) {
            FileNotFoundException thrown = assertThrows(FileNotFoundException.class,
                    () -> stream.open(args[0], args[1], 0));
            assertEquals("Error getting parameter", thrown.getMessage(), Arrays.toString(args));
            assertEquals(0, handleOf(stream));
        }
    }

    @Test
    void theNativeReadRefusesANullArray() {
        var stream = new ExchangeVirtualFileInputStream();
        assertErrorText(NO_OBJECT,
                assertThrows(IOException.class, () -> nativeReadBytes(stream, null, 0, 1)));
    }

    @ParameterizedTest
    @ValueSource(strings = {"-1,1", "0,-1", "0,5", "4,1", "5,0", "2147483647,2", "1,2147483647"})
    void theNativeReadRefusesARangeOutsideTheArray(String range) {
        String[] parts = range.split(",");
        int off = Integer.parseInt(parts[0]);
        int len = Integer.parseInt(parts[1]);
        var stream = new ExchangeVirtualFileInputStream();
        byte[] bytes = {1, 2, 3, 4};
        assertThrows(IndexOutOfBoundsException.class,
                () -> nativeReadBytes(stream, bytes, off, len));
        assertEquals("[1, 2, 3, 4]", Arrays.toString(bytes));
    }

    @Test
    void theJavaReadChecksItsArgumentsBeforeTheNativeCall() {
        var stream = new ExchangeVirtualFileInputStream();
        assertThrows(NullPointerException.class, () -> stream.read(null, 0, 1));
        assertThrows(IndexOutOfBoundsException.class, () -> stream.read(new byte[2], 1, 2));
        assertThrows(IndexOutOfBoundsException.class, () -> stream.read(new byte[2], 0, -1));
    }

    @Test
    void aHandleTheTableNeverIssuedIsRefused() {
        var stream = new ExchangeVirtualFileInputStream();
        for (int handle : new int[] {1, -1, 0x12345678}) {
            setHandle(stream, handle);
            assertErrorText(NO_OBJECT, assertThrows(IOException.class, stream::read));
            assertErrorText(NO_OBJECT, assertThrows(IOException.class, stream::close));
            // A field that is not 0 counts as bound: open makes nothing and leaves it.
            FileNotFoundException refused = assertThrows(FileNotFoundException.class,
                    () -> stream.open(NO_SERVER, COMPONENT, 0));
            assertEquals("Failed to create backup object", refused.getMessage());
            assertEquals(handle, handleOf(stream));
        }
        setHandle(stream, 0);
    }

    @Test
    void shutdownWithNoBackupPrintsTheCountAlone() throws Exception {
        ChildJvm.Result result = ChildJvm.run(ShutdownProbe.class);
        assertEquals(0, result.exitCode, result.output);
        assertEquals("Shutting down 0\nreturned\n", result.output);
        assertFalse(result.output.contains("Closing"));
    }
}
