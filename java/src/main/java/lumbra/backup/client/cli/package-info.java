/**
 * {@code tarvex}, the command line over the Java classes of {@code lumbra.backup.client.io}:
 * list a server's components, back one up into a file or standard output, restore one from a
 * file or standard input, and check a stored backup without any server.
 */
package lumbra.backup.client.cli;
