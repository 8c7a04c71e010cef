package lumbra.backup.client.io;

/** Child-JVM main: calls ShutdownExchange with no backup running. */
final class ShutdownProbe {
    private ShutdownProbe() {}

    public static void main(String[] args) {
        ExchangeVirtualFileInputStream.ShutdownExchange();
        System.out.println("returned");
    }
}
