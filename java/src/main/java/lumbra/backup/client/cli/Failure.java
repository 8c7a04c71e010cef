package lumbra.backup.client.cli;

import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A failure of a command, with the advice printed on the lines after it. The failure line
 * itself points at {@code Tarvex.log}, where the native library says what it met.
 */
final class Failure extends IOException {
    private static final long serialVersionUID = 1L;
    private static final Pattern CODE = Pattern.compile("\\(([0-9a-fA-F]{8})\\)");

    private final List<String> hints = new ArrayList<>();

    Failure(String message) {
        super(message);
    }

    Failure(String message, Throwable cause) {
        super(message, cause);
    }

    Failure hint(String hint) {
        hints.add(hint);
        return this;
    }

    List<String> hints() {
        return hints;
    }

    /** The HRESULT that an error text of the library names, "(80070485) ...", or 0. */
    static int codeOf(Throwable failure) {
        for (Throwable t = failure; t != null; t = t.getCause()) {
            if (t.getMessage() != null) {
                Matcher m = CODE.matcher(t.getMessage());
                if (m.find()) {
                    return (int) Long.parseLong(m.group(1), 16);
                }
            }
        }
        return 0;
    }

    /** What a user can do about the errors most met; empty for the others. */
    static List<String> adviceFor(int code, boolean restore) {
        List<String> advice = new ArrayList<>();
        switch (code) {
            case 0x80070485:
                advice.add("the Exchange backup client libraries were not found or not usable:"
                        + " ESEBCLI2.DLL (Exchange 2000 and later) and EDBBCLI.DLL (Exchange 5.5)"
                        + " are looked for in the directories of the Setup values"
                        + " ExchangeServerAdmin and AdminDest under"
                        + " HKLM\\SOFTWARE\\Microsoft\\Exchange\\Setup; with the simulator, point"
                        + " TARVEX_REGISTRY at a registry file or put the directory that holds"
                        + " them (build/sim) on LD_LIBRARY_PATH");
                break;
            case 0x80070003:
                if (restore) {
                    advice.add("an Exchange 5.5 restore writes its files on the computer it runs"
                            + " on: run it on the Exchange 5.5 server itself (with the simulator:"
                            + " COMPUTERNAME set to the server's name)");
                }
                break;
            case 0x80070020:
                advice.add("the store holds its files open: stop the store (Exchange 5.5) or"
                        + " dismount the storage group (Exchange 2000) first");
                break;
            default:
                break;
        }
        return advice;
    }
}
