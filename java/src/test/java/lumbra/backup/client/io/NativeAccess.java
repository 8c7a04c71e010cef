package lumbra.backup.client.io;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.Paths;

/** What the stream tests need beyond the public API: the handle field, the private native
 *  methods (so that the native side's own checks can be reached), and the log file. */
final class NativeAccess {
    private NativeAccess() {}

    static int handleOf(Object stream) {
        try {
            return handleField(stream).getInt(stream);
        } catch (IllegalAccessException e) {
            throw new AssertionError(e);
        }
    }

    static void setHandle(Object stream, int handle) {
        try {
            handleField(stream).setInt(stream, handle);
        } catch (IllegalAccessException e) {
            throw new AssertionError(e);
        }
    }

    private static Field handleField(Object stream) {
        try {
            Field field = stream.getClass().getDeclaredField("_nativeObjectPtr");
            field.setAccessible(true);
            return field;
        } catch (NoSuchFieldException e) {
            throw new AssertionError(e);
        }
    }

    /** The private native readBytes, without the Java checks in front of it. */
    static int nativeReadBytes(ExchangeVirtualFileInputStream stream, byte[] b, int off, int len)
            throws IOException {
        return (Integer) invoke(stream, "readBytes", b, off, len);
    }

    /** The private native writeBytes, without the Java checks in front of it. */
    static void nativeWriteBytes(ExchangeVirtualFileOutputStream stream, byte[] b, int off,
            int len) throws IOException {
        invoke(stream, "writeBytes", b, off, len);
    }

    private static Object invoke(Object stream, String name, byte[] b, int off, int len)
            throws IOException {
        try {
            Method method = stream.getClass().getDeclaredMethod(name, byte[].class, int.class,
                    int.class);
            method.setAccessible(true);
            return method.invoke(stream, b, off, len);
        } catch (InvocationTargetException e) {
            Throwable cause = e.getCause();
            if (cause instanceof IOException) {
                throw (IOException) cause;
            }
            if (cause instanceof RuntimeException) {
                throw (RuntimeException) cause;
            }
            throw new AssertionError(cause);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    /** The ErrorText prefix of an HRESULT: "Error: (8007001f) ". */
    static String errorTextPrefix(int hr) {
        return String.format("Error: (%08x) ", hr);
    }

    /** Fails unless {@code thrown} carries the ErrorText of {@code hr}. */
    static void assertErrorText(int hr, Throwable thrown) {
        assertTrue(thrown.getMessage().startsWith(errorTextPrefix(hr)),
                () -> "expected the text of " + Integer.toHexString(hr) + ": " + thrown.getMessage());
    }

    static final Path LOG = Paths.get("Tarvex.log");

    static void clearLog() {
        try {
            Files.deleteIfExists(LOG);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static String log() {
        try {
            return new String(Files.readAllBytes(LOG), StandardCharsets.UTF_8);
        } catch (NoSuchFileException e) {
            return "";
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }
}
