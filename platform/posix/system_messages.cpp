// The stand-in's system message table. The texts are our own; they say what each code
// means to someone reading a log. Vendor codes have no place here: those come only from
// the vendor libraries' tables.
#include <new>

#include "platform/posix/posix_os.h"

namespace tarvex::posix {

namespace {

struct Message {
  uint32_t code;
  const char* text;
};

constexpr Message kWin32Messages[] = {
    {0, "The operation succeeded."},
    {1, "The function asked for is not one this object offers."},
    {2, "No file exists under the given name."},
    {3, "A directory on the given path does not exist."},
    {4, "The process has used up the files it may keep open at once."},
    {5, "Access to the object was refused."},
    {6, "The handle given is not valid."},
    {8, "There is not enough memory to finish this operation."},
    {11, "The file is not a program or library of a format this system can run."},
    {12, "The access code given is not valid."},
    {13, "The data given is not valid."},
    {14, "There is not enough memory to finish the operation."},
    {15, "The drive named does not exist."},
    {17, "A file can't be moved onto another drive this way."},
    {18, "No more files match."},
    {19, "The medium is write-protected."},
    {21, "The device is not ready."},
    {23, "The data failed its cyclic redundancy check."},
    {24, "The length given does not fit the command."},
    {25, "The drive can't find the place asked for on the disk."},
    {29, "The device could not be written."},
    {30, "The device could not be read."},
    {31, "A device attached to the system is not working."},
    {32, "Another process has the file open in a way that excludes this use."},
    {33, "Another process has locked a part of the file."},
    {36, "Too many files are open for sharing."},
    {38, "The end of the file was reached."},
    {39, "The disk has no room left."},
    {50, "The request is not supported."},
    {51, "The remote computer can't be reached."},
    {53, "The network path could not be found."},
    {54, "The network is busy."},
    {55, "The network resource or device named is no longer there."},
    {59, "An unexpected error occurred on the network."},
    {64, "The network name is no longer available."},
    {65, "Network access is refused."},
    {67, "The network name could not be found."},
    {80, "A file of that name is already there."},
    {82, "The directory or file could not be created."},
    {87, "A parameter is not valid."},
    {89, "The system can't start another process now."},
    {109, "The pipe has been closed at its other end."},
    {110, "The device or file named could not be opened."},
    {111, "The file name is longer than the buffer allows."},
    {112, "The disk does not have enough space left."},
    {117, "The control code given to the device is not valid."},
    {120, "This function is not available on this system."},
    {121, "The semaphore wait ran out of time."},
    {122, "The buffer handed to the call is too small for the data."},
    {123, "The file name, directory name or volume label is not well-formed."},
    {124, "The level given to the call is not valid."},
    {126, "The module named could not be found."},
    {127, "The procedure named could not be found in the module."},
    {131, "A seek was asked to move before the beginning of the file."},
    {132, "A seek is not possible on this device or file."},
    {145, "The directory still holds entries."},
    {158, "The region is not locked."},
    {161, "The path given is not well-formed."},
    {170, "The resource is in use."},
    {183, "The file can't be created because it is already there."},
    {186, "The flag given is not valid."},
    {187, "No semaphore of that name exists."},
    // As the system's own text of this code, with its insert left in: no lookup passes
    // insert arguments.
    {193, "%1 is not a valid program or library for this system."},
    {203, "The environment variable named is not set."},
    {206, "The file name or path is too long."},
    {212, "The segment is locked and can't be moved."},
    {223, "The file is too large for the file system."},
    {230, "The pipe is in a state that does not allow this."},
    {231, "Every instance of the pipe is busy."},
    {232, "The pipe is being closed: its reading end is gone."},
    {233, "No process is at the other end of the pipe."},
    {234, "More data is there than the buffer can take."},
    {258, "The wait ran out of time."},
    {259, "There are no more items."},
    {266, "The copy function can't be used here."},
    {267, "The name given is not a directory."},
    {275, "The extended attributes do not fit in the buffer."},
    {298, "The semaphore has been posted too many times."},
    {299, "Only part of a memory read or write was carried out."},
    {317, "No text exists for this message number."},
    {487, "The address given is not valid."},
    {534, "An arithmetic result needed more than 32 bits."},
    {995, "The operation was abandoned because its thread ended or the request was cancelled."},
    {996, "The overlapped event is not signalled."},
    {997, "The overlapped operation is still under way."},
    {998, "Access to this memory location is not allowed."},
    {1001, "The call nested too deeply and ran out of stack."},
    {1004, "The flags given are not valid."},
    {1005, "The volume holds no file system this system recognises."},
    {1006, "The file was changed from outside and is no longer valid."},
    {1008, "There is no token for this operation."},
    {1009, "The registry database is damaged."},
    {1010, "The registry key given is not valid."},
    {1011, "The registry key could not be opened."},
    {1012, "The registry key could not be read."},
    {1013, "The registry key could not be written."},
    {1014, "A registry file had to be recovered from its log or copy; it was."},
    {1015, "The registry is damaged beyond what could be recovered."},
    {1016, "An input or output step of the registry failed."},
    {1017, "The file given is not in the registry's file format."},
    {1018, "The registry key has been marked for deletion."},
    {1019, "The registry log could not get the space it needed."},
    {1020, "A symbolic link can't be made in a key that has subkeys or values."},
    {1021, "A stable subkey can't be made under a volatile key."},
    {1051, "A stop request was sent to a service that others depend on."},
    {1053, "The service did not answer the start or control request in time."},
    {1056, "The service is already running."},
    {1060, "No service of that name is installed."},
    {1062, "The service has not been started."},
    {1114, "The library's initialisation routine failed."},
    {1117, "An input or output operation failed on the device."},
    {1130, "The server does not have enough storage to process this command."},
    {1155, "No application is associated with this file."},
    {1157, "A library that the program needs could not be found."},
    {1168, "The element asked for was not found."},
    {1222, "The network is not present or not started."},
    {1223, "The user cancelled the operation."},
    {1231, "The remote network can't be reached."},
    {1232, "The remote computer can't be reached."},
    {1244, "The operation needs an authenticated user."},
    {1300, "Not every privilege asked for is held by the caller."},
    {1313, "No privilege of that name exists."},
    {1314, "The caller does not hold a privilege that this operation needs."},
    {1326, "The user name or the password is wrong."},
    {1392, "The file or directory is damaged and can't be read."},
    {1450, "The system does not have the resources to finish the call."},
    {1455, "The page file is too small to finish this operation."},
    {1460, "The operation ran out of time."},
    {1722, "The remote procedure call server can't be reached."},
    {1726, "The remote procedure call failed."},
    {1784, "The buffer handed to the call is not valid for it."},
    {1921, "The file name could not be resolved by the system."},
};

constexpr Message kGenericMessages[] = {
    {0x80004001u, "This operation is not implemented."},
    {0x80004002u, "The object offers no such interface."},
    {0x80004003u, "A pointer is not valid."},
    {0x80004004u, "The operation was aborted."},
    {0x80004005u, "The operation failed for a reason not given."},
    {0x80004006u, "Thread-local storage could not be set up."},
    {0x8000000Au, "The data needed to finish the operation is not there yet."},
    {0x8000FFFFu, "A failure occurred that was not expected."},
    {0x80040001u, "The format of the data given is not valid."},
    {0x80040005u, "Not enough memory was there for the operation."},
    {0x80040111u, "The class factory can't supply the class asked for."},
    {0x80040154u, "The class is not registered."},
    {0x800401F0u, "The component library has not been initialised."},
};

const char* Find(const Message* table, size_t count, uint32_t code) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].code == code) return table[i].text;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> PosixOs::SystemMessage(uint32_t code) {
  const char* text = nullptr;
  if ((code & 0xFFFF0000u) == 0x80070000u) {
    text = Find(kWin32Messages, std::size(kWin32Messages), code & 0xFFFFu);
  } else if (code <= 0xFFFFu) {
    text = Find(kWin32Messages, std::size(kWin32Messages), code);
  } else {
    text = Find(kGenericMessages, std::size(kGenericMessages), code);
  }
  if (text == nullptr) return std::nullopt;
  try {
    return std::string(text);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace tarvex::posix
