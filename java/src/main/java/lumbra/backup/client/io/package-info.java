/**
 * Java side of Tarvex: streams that back up, restore and list Exchange components through
 * the native library {@code Tarvex}.
 */
package lumbra.backup.client.io;
