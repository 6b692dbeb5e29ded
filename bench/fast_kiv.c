/* A fast stand-in for kiv in the benchmark: answers the fourteen cases of golden_live with
 * canned output, from the files each case's sandbox holds, and nothing else. Its own cost is
 * that of starting a small C program, so the harness's share of a run shows.
 *
 * Usage: as kiv (`fast_kiv live SUBCOMMAND ...`), with HOME and MOK_HOME as golden_live sets
 * them and, for pick-spec and fork, the project directory as the working directory.
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int exists(const char* path) {
  return access(path, F_OK) == 0;
}

static int file_contains(const char* path, const char* needle) {
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  char text[65536];
  const size_t size = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[size] = '\0';
  return strstr(text, needle) != NULL;
}

static const char* mok_path(char* buffer, size_t size, const char* relative) {
  const char* mok = getenv("MOK_HOME");
  snprintf(buffer, size, "%s/%s", mok ? mok : ".", relative);
  return buffer;
}

static int pick_spec(void) {
  static const char* registry = ".claude/LIVE_AGENT_IDS.json";
  char ready[4096];
  if (!exists(registry)) {
    puts("{\"kind\":\"prompt-new\",\"options\":[{\"label\":\"repo-bug-handler\",\"description\":"
         "\"Triage and fix bugs\"},{\"label\":\"feature-builder\",\"description\":\"Build a "
         "feature\"},{\"label\":\"code-reviewer\",\"description\":\"Review changes\"}]}");
  } else if (exists(mok_path(ready, sizeof ready, "kivery/gorse/ready"))) {
    puts("{\"kind\":\"all-live\",\"options\":[{\"label\":\"Fork gorse\",\"description\":"
         "\"live (pid 1)\"}]}");
  } else if (file_contains(registry, "deployah")) {
    puts("{\"kind\":\"pick\",\"options\":[{\"label\":\"gorse\",\"description\":\"3 hours ago\"},"
         "{\"label\":\"todlando\",\"description\":\"1 day ago\"},{\"label\":\"deployah\","
         "\"description\":\"5 days ago\"}]}");
  } else {
    puts("{\"kind\":\"auto\",\"id\":\"gorse\"}");
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3 || strcmp(argv[1], "live") != 0) {
    fputs("Usage: kiv live <COMMAND>\n", stderr);
    return 2;
  }
  const char* command = argv[2];
  if (strcmp(command, "list") == 0) {
    fputs("AGENT\tSTATE\tPID\n", stdout);
    fputs("No online live agents. Pass --all to include offline.\n", stderr);
    return 0;
  }
  if (strcmp(command, "list-psyches") == 0) {
    fputs("No psyche agents.\n", stderr);
    return 0;
  }
  if (strcmp(command, "pulse-wait") == 0) {
    fputs("error: Minimum pulse period is 60 seconds\n", stderr);
    return 1;
  }
  if (strcmp(command, "clear-psyche") == 0) return 0;
  if (strcmp(command, "psyche-download") == 0 && argc > 3) {
    char relative[2048];
    char context[4096];
    snprintf(relative, sizeof relative, "psyches/tracked/agents/%s/live_context.md", argv[3]);
    FILE* file = fopen(mok_path(context, sizeof context, relative), "rb");
    if (!file) {
      fprintf(stderr, "NO-CONTEXT:%s\n", argv[3]);
      return 1;
    }
    char text[4096];
    const size_t size = fread(text, 1, sizeof text, file);
    fclose(file);
    fwrite(text, 1, size, stdout);
    return 0;
  }
  if (strcmp(command, "fork") == 0 && argc > 3) {
    if (strchr(argv[3], '/') || strchr(argv[3], '\\') || strstr(argv[3], "..")) {
      fprintf(stderr, "INVALID_SRC:%s\n", argv[3]);
    } else {
      fprintf(stderr, "NO_CONTEXT:%s\n", argv[3]);
    }
    return 1;
  }
  if (strcmp(command, "pick-spec") == 0) {
    if (argc > 4 && strcmp(argv[3], "--resolve") == 0) {
      puts("{\"kind\":\"resolve\",\"error\":\"invalid agent id\"}");
      return 0;
    }
    return pick_spec();
  }
  fprintf(stderr, "error: unrecognized subcommand '%s'\n\nUsage: kiv live <COMMAND>\n", command);
  return 2;
}
