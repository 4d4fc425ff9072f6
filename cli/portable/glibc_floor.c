/* The C library symbols that g++ 12's static C++ runtime (libstdc++.a, libgcc_eh.a) asks for and
 * that glibc 2.31, the portable programs' floor, lacks. Linked into those programs only: each is
 * built here from what the older C library has, so that the programs ask the system for nothing
 * newer. */
#define _GNU_SOURCE
#include <link.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

/* glibc 2.32: nonzero while the process has one thread, when the runtime may count references
 * without atomic operations. Always zero here, so the runtime always takes the atomic way, which
 * is right whatever the thread count (libcurl's resolver starts threads). */
char __libc_single_threaded = 0;

/* glibc 2.35: where the unwinder finds the unwind tables of the object holding an address. The
 * layout is the C library's (without the data base address, which x86-64 and aarch64 lack); the
 * unwinder reads only the tables' address, so the link map is left out. */
struct dl_find_object {
  unsigned long long int dlfo_flags;
  void *dlfo_map_start;
  void *dlfo_map_end;
  struct link_map *dlfo_link_map;
  void *dlfo_eh_frame;
  unsigned long long int __dlfo_reserved[7];
};

int _dl_find_object(void *address, struct dl_find_object *result);

struct object_search {
  uintptr_t address;
  struct dl_find_object *result;
};

static int search_object(struct dl_phdr_info *info, size_t size, void *data) {
  struct object_search *search = data;
  (void)size;
  uintptr_t start = UINTPTR_MAX;
  uintptr_t end = 0;
  int holds_address = 0;
  void *eh_frame = NULL;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) *segment = &info->dlpi_phdr[i];
    const uintptr_t segment_start = info->dlpi_addr + segment->p_vaddr;
    if (segment->p_type == PT_LOAD) {
      const uintptr_t segment_end = segment_start + segment->p_memsz;
      if (segment_start < start) start = segment_start;
      if (segment_end > end) end = segment_end;
      if (search->address >= segment_start && search->address < segment_end) holds_address = 1;
    } else if (segment->p_type == PT_GNU_EH_FRAME) {
      eh_frame = (void *)segment_start;
    }
  }
  if (!holds_address) return 0;
  search->result->dlfo_flags = 0;
  search->result->dlfo_map_start = (void *)start;
  search->result->dlfo_map_end = (void *)end;
  search->result->dlfo_link_map = NULL;
  search->result->dlfo_eh_frame = eh_frame;
  return 1;
}

int _dl_find_object(void *address, struct dl_find_object *result) {
  struct object_search search = {(uintptr_t)address, result};
  return dl_iterate_phdr(search_object, &search) == 1 ? 0 : -1;
}

/* glibc 2.36: random numbers from the system's entropy, which getentropy (glibc 2.25) reads. As
 * the C library's own does, it ends the program when the system has none to give, rather than
 * hand out numbers that are not random. */
uint32_t arc4random(void) {
  uint32_t value;
  if (getentropy(&value, sizeof value) != 0) abort();
  return value;
}
