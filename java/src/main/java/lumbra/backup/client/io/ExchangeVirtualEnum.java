package lumbra.backup.client.io;

import java.io.IOException;

/**
 * The backup components that an Exchange server offers, named as
 * {@code ExchangeVirtualFileInputStream.open} accepts them: "service|storage group" for an
 * Exchange 2000 server, "Exchange MDB Database" and "Exchange DS Database" for an Exchange 5.5
 * server.
 */
public class ExchangeVirtualEnum {
    static {
        System.loadLibrary("Tarvex");
    }

    /** Holds nothing: the listing keeps no state between calls. */
    public ExchangeVirtualEnum() {}

    /**
     * Lists the components of {@code server}, in the order the server gives them.
     *
     * @return the component names, or null when the server offers none
     * @throws IOException when neither Exchange client library can list the server, or
     *     {@code server} is null
     */
    public static native String[] getInstances(String server) throws IOException;
}
