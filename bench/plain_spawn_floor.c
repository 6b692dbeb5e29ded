/* The plain floor of golden_live's run against a program under test: what any program pays to
 * run the same children two at a time, written with direct system calls and nothing of the
 * project. Two threads pull calls from a shared index; per call: mkdtemp, the call's home tree
 * written with mkdir/open/write, pipe2, posix_spawn without attributes, both pipes drained with
 * poll, waitpid, and the tree removed.
 *
 * Usage: plain_spawn_floor PROGRAM PLAN THREADS   (the plan of bench/spawn_floor; prints
 * nothing on success; time it from outside)
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/* One item of a call's home tree: `path` is relative to the home, and `bytes`/`size` hold a file's
   contents read once at load, NULL and 0 for a directory. */
struct entry {
  char* path; /* relative to the home */
  int is_directory;
  char* bytes;
  size_t size;
};

/* `working_dir` and the argument strings point into the plan text that load_plan reads and never
   frees. `args` starts with the program path and ends with NULL, so posix_spawn can take it as is. */
struct call {
  struct entry* entries;
  size_t entry_count;
  char* working_dir; /* "~..." lies inside the home */
  char** args;       /* argv without the program, NULL-terminated after args[0] slot */
  size_t arg_count;
};

/* Set by main and load_plan before any worker starts, then only read; `next_call` is the one value
   the workers change. */
static const char* program;
static struct call* calls;
static size_t call_count;
static atomic_size_t next_call;
static char** base_environment;
static size_t base_environment_count;

/* exit ends every thread at once, so the first failure anywhere stops the whole run with status 1. */
static void die(const char* what) {
  perror(what);
  exit(1);
}

/* Every path fits or the run stops: a cut path would name another file. */
#define FORMAT(buffer, ...)                                                   \
  do {                                                                        \
    if (snprintf(buffer, sizeof buffer, __VA_ARGS__) >= (int)sizeof buffer) { \
      fprintf(stderr, "plain_spawn_floor: path too long\n");                \
      exit(1);                                                                \
    }                                                                         \
  } while (0)

/* With a NULL pointer this allocates fresh, as load_plan and run_call use it. */
static void* checked_realloc(void* pointer, size_t size) {
  void* grown = realloc(pointer, size);
  if (!grown) die("realloc");
  return grown;
}

/* Capacity doubles from 4096, and one extra byte is always allocated so the terminator fits. A
   5000-byte file fills 4096, grows to 8192 (8193 allocated) and then reads 904 more. An empty file
   gives "" with size 0. */
static char* read_whole(const char* path, size_t* size) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) die(path);
  char* data = NULL;
  size_t used = 0;
  size_t capacity = 0;
  for (;;) {
    if (used == capacity) {
      capacity = capacity ? capacity * 2 : 4096;
      data = checked_realloc(data, capacity + 1);
    }
    ssize_t got = read(fd, data + used, capacity - used);
    if (got < 0) die(path);
    if (got == 0) break;
    used += (size_t)got;
  }
  close(fd);
  data[used] = '\0';
  *size = used;
  return data;
}

/* Directories before what they hold. */
static void load_tree(struct call* call, const char* root, const char* relative) {
  char path[4096];
  /* With an empty `relative` the path is the root alone; the slash only joins two non-empty parts. */
  FORMAT(path, "%s%s%s", root, *relative ? "/" : "", relative);
  DIR* dir = opendir(path);
  if (!dir) die(path);
  for (struct dirent* item; (item = readdir(dir)) != NULL;) {
    if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0) continue;
    char child[4096];
    FORMAT(child, "%s%s%s", relative, *relative ? "/" : "", item->d_name);
    char full[4096];
    FORMAT(full, "%s/%s", root, child);
    struct stat info;
    /* lstat does not follow a symbolic link, so a link to a directory is not entered. read_whole
       opens it through the link and stores the target's bytes as a plain file. */
    if (lstat(full, &info) != 0) die(full);
    call->entries = checked_realloc(call->entries, (call->entry_count + 1) * sizeof *call->entries);
    struct entry* entry = &call->entries[call->entry_count++];
    entry->path = strdup(child);
    entry->is_directory = S_ISDIR(info.st_mode);
    entry->bytes = NULL;
    entry->size = 0;
    /* The directory's entry is added before its contents, and run_call creates entries in this
       order with a non-recursive mkdir. The recursion may move `call->entries`; `entry` is not
       used after it. */
    if (entry->is_directory) {
      load_tree(call, root, child);
    } else {
      entry->bytes = read_whole(full, &entry->size);
    }
  }
  closedir(dir);
}

static void load_plan(const char* plan) {
  char path[4096];
  FORMAT(path, "%s/calls", plan);
  size_t size = 0;
  char* text = read_whole(path, &size);
  /* strtok cuts the text in place and skips empty lines. It runs before the threads start, so its
     shared state is not contended. */
  for (char* line = strtok(text, "\n"); line; line = strtok(NULL, "\n")) {
    calls = checked_realloc(calls, (call_count + 1) * sizeof *calls);
    struct call* call = &calls[call_count++];
    memset(call, 0, sizeof *call);
    char* fields[64];
    size_t count = 0;
    /* Tabs become terminators in place, so two adjacent tabs give an empty field; at most 64
       fields are taken. */
    for (char* field = line; field && count < 64;) {
      char* tab = strchr(field, '\t');
      if (tab) *tab = '\0';
      fields[count++] = field;
      field = tab ? tab + 1 : NULL;
    }
    /* A call needs its home directory and working directory; the argument list may be empty. */
    if (count < 2) {
      fprintf(stderr, "plain_spawn_floor: malformed call\n");
      exit(1);
    }
    load_tree(call, fields[0], "");
    call->working_dir = fields[1];
    call->arg_count = count - 2;
    /* Two extra slots hold the program and the NULL. The line "h\t~\tlive\tlist" gives count 4,
       arg_count 2 and args {program, "live", "list", NULL}. */
    call->args = checked_realloc(NULL, (call->arg_count + 2) * sizeof *call->args);
    call->args[0] = (char*)program;
    for (size_t i = 0; i < call->arg_count; ++i) call->args[i + 1] = fields[i + 2];
    call->args[call->arg_count + 1] = NULL;
  }
}

/* With FTW_DEPTH a directory comes as FTW_DP after its contents, so rmdir finds it empty. A
   non-zero return stops nftw. */
static int remove_entry(const char* path, const struct stat* info, int type, struct FTW* walk) {
  (void)info;
  (void)walk;
  return type == FTW_DP ? rmdir(path) : unlink(path);
}

/* Output is read and thrown away. Reading both pipes as data comes keeps the child from blocking
   on a full pipe. A closed descriptor is set to -1, which poll skips. */
static void drain(int out, int err) {
  struct pollfd watched[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  char chunk[65536];
  int open_count = 2;
  while (open_count > 0) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      die("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      ssize_t got = read(watched[i].fd, chunk, sizeof chunk);
      /* An interrupted read is retried on the next poll. */
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(watched[i].fd);
        watched[i].fd = -1;
        --open_count;
      }
    }
  }
}

static void run_call(const struct call* call) {
  char home[4096];
  const char* tmp = getenv("TMPDIR");
  /* mkdtemp replaces the six X's and creates the directory with mode 0700. */
  FORMAT(home, "%s/.tmpXXXXXX", tmp && *tmp ? tmp : "/tmp");
  if (!mkdtemp(home)) die("mkdtemp");
  for (size_t i = 0; i < call->entry_count; ++i) {
    const struct entry* entry = &call->entries[i];
    char path[4096];
    FORMAT(path, "%s/%s", home, entry->path);
    if (entry->is_directory) {
      if (mkdir(path, 0777) != 0) die(path);
      continue;
    }
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) die(path);
    if (entry->size > 0 && write(fd, entry->bytes, entry->size) != (ssize_t)entry->size) die(path);
    close(fd);
  }

  char working_dir[4096];
  /* "~" becomes the home itself and "~/work" becomes home + "/work"; anything else is used
     unchanged. */
  if (call->working_dir[0] == '~') {
    FORMAT(working_dir, "%s%s", home, call->working_dir + 1);
  } else {
    FORMAT(working_dir, "%s", call->working_dir);
  }
  char home_var[4200];
  char profile_var[4200];
  char mok_var[4200];
  FORMAT(home_var, "HOME=%s", home);
  FORMAT(profile_var, "USERPROFILE=%s", home);
  FORMAT(mok_var, "MOK_HOME=%s/.mok", home);
  /* Three per-call variables plus the terminating NULL. The inherited strings are shared, not
     copied, so only this array is freed. */
  char** envp = checked_realloc(NULL, (base_environment_count + 4) * sizeof *envp);
  memcpy(envp, base_environment, base_environment_count * sizeof *envp);
  envp[base_environment_count] = home_var;
  envp[base_environment_count + 1] = profile_var;
  envp[base_environment_count + 2] = mok_var;
  envp[base_environment_count + 3] = NULL;

  int out[2];
  int err[2];
  /* Close-on-exec keeps a child spawned at the same time by the other thread from inheriting this
     call's write ends. Such a leak would hold the pipes open and delay end of file in drain; the
     dup2 actions give the child clear descriptors 0 to 2. */
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) die("pipe2");
  int null_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_input < 0) die("/dev/null");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_input, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, working_dir);
  pid_t pid;
  /* posix_spawn returns its error number instead of setting errno, hence the copy before die. */
  int status = posix_spawn(&pid, program, &actions, NULL, call->args, envp);
  if (status != 0) {
    errno = status;
    die("posix_spawn");
  }
  posix_spawn_file_actions_destroy(&actions);
  close(null_input);
  /* The parent must drop its write ends, or drain would never see end of file. */
  close(out[1]);
  close(err[1]);
  drain(out[0], err[0]);
  /* The exit status is not checked; only the child's end is waited for. */
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) die("waitpid");
  }
  free(envp);
  /* FTW_PHYS removes a link itself rather than its target. */
  if (nftw(home, remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0) die("nftw");
}

static void* worker(void* unused) {
  (void)unused;
  /* fetch_add hands each index to one thread only; overshooting call_count just ends the loop. */
  for (size_t n; (n = atomic_fetch_add(&next_call, 1)) < call_count;) run_call(&calls[n]);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: plain_spawn_floor PROGRAM PLAN THREADS\n");
    return 1;
  }
  /* Must be set before load_plan, which stores it as each call's args[0]. */
  program = argv[1];
  const int threads = atoi(argv[3]);
  /* The upper bound matches the size of `workers`. */
  if (threads < 1 || threads > 64) {
    fprintf(stderr, "plain_spawn_floor: THREADS must be 1 to 64\n");
    return 1;
  }
  /* The inherited environment without the three variables each child gets its own of. */
  for (char** variable = environ; *variable; ++variable) {
    /* The prefixes include '=', so a variable such as HOMEDIR is kept. */
    if (strncmp(*variable, "HOME=", 5) == 0 || strncmp(*variable, "USERPROFILE=", 12) == 0 ||
        strncmp(*variable, "MOK_HOME=", 9) == 0) {
      continue;
    }
    base_environment = checked_realloc(base_environment,
                                       (base_environment_count + 1) * sizeof *base_environment);
    base_environment[base_environment_count++] = *variable;
  }
  load_plan(argv[2]);
  pthread_t workers[64];
  for (int i = 0; i < threads; ++i) {
    if (pthread_create(&workers[i], NULL, worker, NULL) != 0) die("pthread_create");
  }
  /* On success nothing is printed; every failure has already exited through die or FORMAT. */
  for (int i = 0; i < threads; ++i) pthread_join(workers[i], NULL);
  return 0;
}
