// What the two kinds of directory have in common.
#pragma once

#include "message/object/msg_obj.h"

namespace quexon {

/// The base of every DirInfo of kind DirBlock or HandlerDirectory.
struct DirectoryInfo : DirInfo {
  using DirInfo::DirInfo;

  /// Forgets all records. QX_Empty_File calls it, under the lock, once the values are gone.
  virtual QXStatus releaseRecords(MsgObj& directory) = 0;
};

/// Null unless the object is a directory.
inline DirectoryInfo* directoryInfoOf(const MsgObj& object) {
  const bool isDirectory = object.hasDirInfo(DirInfo::Kind::DirBlock) ||
                           object.hasDirInfo(DirInfo::Kind::HandlerDirectory);
  return isDirectory ? static_cast<DirectoryInfo*>(object.dirInfo.get()) : nullptr;
}

}  // namespace quexon
