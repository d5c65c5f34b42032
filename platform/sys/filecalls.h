// The file-system calls the score and settings files make, one pointer each, so that tests and
// fault injection can stand in for the system. Each reports failure as -1 with errno set.
#pragma once
#include <cstddef>

struct FileCalls {
  int (*openRead)(const char* path);
  int (*openWrite)(const char* path);   // creates a new file; EEXIST when the name is taken
  int (*openFolder)(const char* path);  // for syncing the folder's entries
  long (*read)(int fd, void* buf, size_t size);
  long (*write)(int fd, const void* buf, size_t size);
  int (*sync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*remove)(const char* path);
};

extern const FileCalls SystemFileCalls;
extern FileCalls ActiveFileCalls;  // what the saved files use; SystemFileCalls unless replaced
