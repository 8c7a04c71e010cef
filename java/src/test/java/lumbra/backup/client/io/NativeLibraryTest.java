package lumbra.backup.client.io;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;

class NativeLibraryTest {
    @Test
    void loadLibraryLoadsTheLibraryJustBuilt() throws IOException {
        String expected = System.getProperty("tarvex.library");
        assertNotNull(expected, "the test runner names the library under test in tarvex.library");

        System.loadLibrary("Tarvex");

        assertEquals(List.of(Paths.get(expected).toRealPath()), mappedTarvexLibraries());
    }

    // The files the process has mapped whose name is libTarvex.so.
    private static List<Path> mappedTarvexLibraries() throws IOException {
        try (var lines = Files.lines(Paths.get("/proc/self/maps"))) {
            return lines.map(line -> line.split("\\s+", 6))
                    .filter(fields -> fields.length == 6 && fields[5].endsWith("/libTarvex.so"))
                    .map(fields -> Paths.get(fields[5]))
                    .distinct()
                    .collect(Collectors.toList());
        }
    }
}
