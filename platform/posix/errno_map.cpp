#include "platform/posix/errno_map.h"

#include <sys/stat.h>

#include <cerrno>

namespace tarvex::posix {

Win32Error Win32FromErrno(int error) {
  switch (error) {
    case 0: return win32::kSuccess;
    case ENOENT: return win32::kFileNotFound;
    case ENOTDIR: return win32::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return win32::kAccessDenied;
    case EMFILE:
    case ENFILE: return win32::kTooManyOpenFiles;
    case EBADF: return win32::kInvalidHandle;
    case ENOMEM: return win32::kNotEnoughMemory;
    case EEXIST: return win32::kFileExists;
    case EINVAL: return win32::kInvalidParameter;
    case EPIPE: return win32::kNoData;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return win32::kDiskFull;
    case ENAMETOOLONG: return win32::kFilenameExcedRange;
    case ENOTEMPTY: return win32::kDirNotEmpty;
    case ETXTBSY: return win32::kSharingViolation;
    case EWOULDBLOCK: return win32::kLockViolation;
    case EBUSY: return win32::kBusy;
    case EXDEV: return win32::kNotSameDevice;
    case ENXIO:
    case ENODEV: return win32::kDevNotExist;
    case EFBIG: return win32::kFileTooLarge;
    case EINTR: return win32::kOperationAborted;
    case EIO: return win32::kIoDevice;
    case ELOOP: return win32::kCantResolveFilename;
    case ENOSYS:
    case EOPNOTSUPP: return win32::kNotSupported;
    default: return win32::kGenFailure;
  }
}

Win32Error Win32FromMissing(const std::string& hostPath) {
  std::string directory;
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) {
    directory = ".";
  } else if (slash == 0) {
    directory = "/";
  } else {
    directory = hostPath.substr(0, slash);
  }
  struct stat info {};
  if (stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return win32::kFileNotFound;
  return win32::kPathNotFound;
}

}  // namespace tarvex::posix
