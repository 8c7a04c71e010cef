package lumbra.backup.client.cli;

import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Proxy;

/**
 * Ctrl-C (SIGINT) and SIGTERM only ask the transfer to stop: the thread that owns a stream
 * sees the request after its current piece and closes the stream itself, because the native
 * side serves each stream from one thread. The conversation then ends as failed, so the server
 * truncates no logs. Without this the JVM would run its shutdown while a transfer is still in
 * the native library.
 */
final class Interruption {
    private static volatile int signal;

    private Interruption() {}

    /**
     * Takes over SIGINT and SIGTERM, for the rest of the process. The handler API lives in jdk.unsupported, reached by
     * reflection so that the build stays free of warnings about it; where it is missing (or the
     * JVM runs with -Xrs) the JVM's own handling stays.
     */
    static void install() {
        try {
            Class<?> signalClass = Class.forName("sun.misc.Signal");
            Class<?> handlerClass = Class.forName("sun.misc.SignalHandler");
            for (String name : new String[] {"INT", "TERM"}) {
                Object which = signalClass.getConstructor(String.class).newInstance(name);
                int number = (Integer) signalClass.getMethod("getNumber").invoke(which);
                InvocationHandler ask = (proxy, method, args) -> {
                    switch (method.getName()) {
                        case "handle":
                            request(number);
                            return null;
                        case "hashCode":
                            return System.identityHashCode(proxy);
                        case "equals":
                            return proxy == args[0];
                        default:
                            return "tarvex " + name + " handler";
                    }
                };
                Object handler = Proxy.newProxyInstance(handlerClass.getClassLoader(),
                        new Class<?>[] {handlerClass}, ask);
                signalClass.getMethod("handle", signalClass, handlerClass)
                        .invoke(null, which, handler);
            }
        } catch (ReflectiveOperationException | RuntimeException | LinkageError e) {
            // The JVM's own handling stays: an interrupted backup keeps only its temporary file.
        }
    }

    /** Asks the running transfer to stop, as the signal {@code number} does. */
    static void request(int number) {
        if (signal == 0) {
            signal = number;
        }
    }

    static boolean requested() {
        return signal != 0;
    }

    /** 128 plus the signal's number, as a shell reports a command that a signal ended. */
    static int exitStatus() {
        return 128 + (signal != 0 ? signal : 2);
    }

    /** For tests in one JVM. */
    static void reset() {
        signal = 0;
    }
}
