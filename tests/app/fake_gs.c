/* A stand-in for the interpreter library. It exports the five entry points
 * and is steered by the environment:
 *   FAKE_GS_LOG        file that each call is appended to, one line per
 *                      call: the name, then for the run call each argument,
 *                      separated by tabs
 *   FAKE_GS_CREATE_RC  result of gsapi_new_instance (default 0)
 *   FAKE_GS_RUN_RC     result of gsapi_init_with_args (default 0)
 *   FAKE_GS_EXIT_RC    result of gsapi_exit (default 0)
 *   FAKE_GS_WRITE      "pdf" (default): the run writes a PDF with one page
 *                      per input file at the output path, whatever it
 *                      returns, as the real interpreter leaves a file even
 *                      when it fails; "none": writes nothing; "empty":
 *                      leaves an empty file; "cut": the first half of the
 *                      PDF, as on a full disk.
 *   FAKE_GS_MESSAGE    text the run prints through the standard-error
 *                      callback given to gsapi_set_stdio (to stderr when
 *                      none was given), one byte at a time
 *   FAKE_GS_SCRATCH    when set, the run makes a scratch file "gs_XXXXXX"
 *                      in $TMPDIR (or /tmp) and leaves it, and logs
 *                      "scratch" with its path
 *   FAKE_GS_RAISE      a signal number: after writing, the run sends it to
 *                      its own process and then waits (at most a minute)
 *   FAKE_GS_DELAY_MS   the run call waits this long first (default 0)
 * Like the real interpreter, the output name "%%" stands for '%', and a
 * single '%' is a page-number format, which this stand-in refuses (-100).
 * Built a second time without gsapi_exit, for the binding's failure case. */
#define _POSIX_C_SOURCE 200809L
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

typedef int (*out_fn_t)(void* caller_handle, const char* text, int len);

static int instance_token;
static void* caller_handle_given;
static out_fn_t stderr_fn_given;

static void log_line(const char* name, int argc, char** argv)
{
    const char* path = getenv("FAKE_GS_LOG");
    if (!path || !*path)
        return;
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    fputs(name, f);
    for (int i = 0; i < argc; ++i) {
        fputc('\t', f);
        fputs(argv[i], f);
    }
    fputc('\n', f);
    fclose(f);
}

static int env_int(const char* name, int fallback)
{
    const char* value = getenv(name);
    return value && *value ? atoi(value) : fallback;
}

/* The output name with "%%" turned into '%'; NULL for a lone '%'. */
static char* unescape_output(const char* text)
{
    size_t n = strlen(text);
    char* out = malloc(n + 1);
    size_t j = 0;
    if (!out)
        return NULL;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '%') {
            if (text[i + 1] != '%') {
                free(out);
                return NULL;
            }
            ++i;
        }
        out[j++] = text[i];
    }
    out[j] = '\0';
    return out;
}

static int write_pdf(const char* path, int pages, int cut)
{
    FILE* f = fopen(path, "wb");
    long offsets[3 + 2 * 64];
    int objects;
    if (!f)
        return 0;
    if (pages < 1)
        pages = 1;
    if (pages > 64)
        pages = 64;
    objects = 3 + 2 * pages; /* catalog, pages, font, then page + content per page */
    fputs("%PDF-1.4\n", f);
    offsets[0] = ftell(f);
    fputs("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n", f);
    offsets[1] = ftell(f);
    fputs("2 0 obj\n<< /Type /Pages /Kids [", f);
    for (int p = 0; p < pages; ++p)
        fprintf(f, " %d 0 R", 4 + 2 * p);
    fprintf(f, " ] /Count %d >>\nendobj\n", pages);
    offsets[2] = ftell(f);
    fputs("3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n", f);
    for (int p = 0; p < pages; ++p) {
        char content[64];
        int len =
            snprintf(content, sizeof content, "BT /F1 24 Tf 72 720 Td (Page %d) Tj ET", p + 1);
        offsets[3 + 2 * p] = ftell(f);
        fprintf(f,
                "%d 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]"
                " /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>\nendobj\n",
                4 + 2 * p, 5 + 2 * p);
        offsets[4 + 2 * p] = ftell(f);
        fprintf(f, "%d 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n", 5 + 2 * p, len,
                content);
    }
    long xref = ftell(f);
    fprintf(f, "xref\n0 %d\n0000000000 65535 f \n", objects + 1);
    for (int i = 0; i < objects; ++i)
        fprintf(f, "%010ld 00000 n \n", offsets[i]);
    fprintf(f, "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%ld\n%%%%EOF\n", objects + 1, xref);
    if (cut && (fflush(f) != 0 || ftruncate(fileno(f), ftell(f) / 2) != 0)) {
        fclose(f);
        return 0;
    }
    return fclose(f) == 0;
}

static void print_message(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (stderr_fn_given)
            stderr_fn_given(caller_handle_given, p, 1);
        else
            fputc(*p, stderr);
    }
}

static void make_scratch_file(void)
{
    const char* dir = getenv("TMPDIR");
    char path[4096];
    int fd;
    snprintf(path, sizeof path, "%s/gs_XXXXXX", dir && *dir ? dir : "/tmp");
    fd = mkstemp(path);
    if (fd < 0)
        return;
    char* argv[] = {path};
    if (write(fd, "scratch", 7) == 7)
        log_line("scratch", 1, argv);
    close(fd);
}

static void raise_and_wait(int sig)
{
    struct timespec wait = {0, 10 * 1000000L};
    kill(getpid(), sig);
    for (int i = 0; i < 6000; ++i)
        nanosleep(&wait, NULL);
}

EXPORT int gsapi_new_instance(void** pinstance, void* caller_handle)
{
    int rc = env_int("FAKE_GS_CREATE_RC", 0);
    log_line("gsapi_new_instance", 0, NULL);
    caller_handle_given = caller_handle;
    stderr_fn_given = NULL;
    if (rc >= 0)
        *pinstance = &instance_token;
    return rc;
}

EXPORT int gsapi_set_stdio(void* instance, void* in_fn, out_fn_t out_fn, out_fn_t err_fn)
{
    (void)in_fn;
    (void)out_fn;
    log_line("gsapi_set_stdio", 0, NULL);
    if (instance != &instance_token)
        return -1;
    stderr_fn_given = err_fn;
    return 0;
}

EXPORT int gsapi_init_with_args(void* instance, int argc, char** argv)
{
    const char* mode = getenv("FAKE_GS_WRITE");
    const char* output = NULL;
    int inputs = 0;
    int rc = env_int("FAKE_GS_RUN_RC", 0);
    log_line("gsapi_init_with_args", argc, argv);
    int delay_ms = env_int("FAKE_GS_DELAY_MS", 0);
    if (delay_ms > 0) {
        struct timespec wait = {delay_ms / 1000, (long)(delay_ms % 1000) * 1000000L};
        nanosleep(&wait, NULL);
    }
    if (instance != &instance_token)
        return -1;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "-sOutputFile=", 13) == 0)
            output = argv[i] + 13;
        else if (argv[i][0] != '-')
            ++inputs;
    }
    if (!output)
        return -100;
    char* path = unescape_output(output);
    if (!path)
        return -100;
    if (!mode || strcmp(mode, "pdf") == 0 || strcmp(mode, "cut") == 0) {
        if (!write_pdf(path, inputs, mode && strcmp(mode, "cut") == 0))
            rc = -100;
    } else if (strcmp(mode, "empty") == 0) {
        FILE* f = fopen(path, "wb");
        if (f)
            fclose(f);
    }
    free(path);
    if (getenv("FAKE_GS_SCRATCH"))
        make_scratch_file();
    if (getenv("FAKE_GS_MESSAGE"))
        print_message(getenv("FAKE_GS_MESSAGE"));
    if (env_int("FAKE_GS_RAISE", 0) > 0)
        raise_and_wait(env_int("FAKE_GS_RAISE", 0));
    return rc;
}

#ifndef FAKE_GS_WITHOUT_EXIT
EXPORT int gsapi_exit(void* instance)
{
    (void)instance;
    log_line("gsapi_exit", 0, NULL);
    return env_int("FAKE_GS_EXIT_RC", 0);
}
#endif

EXPORT void gsapi_delete_instance(void* instance)
{
    (void)instance;
    log_line("gsapi_delete_instance", 0, NULL);
}
