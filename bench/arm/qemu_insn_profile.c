/*
 * A qemu TCG plugin that counts the guest instructions a qemu-user process
 * executes by where their code lies: at exit it writes, for each block of
 * code qemu translated and ran, the instructions executed in it, with the
 * block's start as a file and an offset in that file.
 *
 * Under qemu-user the guest's memory is the emulator's own, and the guest's
 * code is mapped from its files (the program by qemu's loader, the shared
 * objects by the guest's), so a block's host address read at translation
 * time is found in the emulator's /proc/self/maps at exit. That holds while
 * no file the guest ran code from is unmapped before exit and its range
 * reused, which musl's loader, never unloading a library, keeps to.
 *
 * Output, through qemu's plugin log (-d plugin -D FILE):
 *   # qemu_insn_profile: N instructions
 *   INSTRUCTIONS<TAB>0xOFFSET<TAB>FILE
 * one line per block start, FILE being the mapped file's path, or a bracketed
 * name ([anon], [vdso], ...) with the guest address as OFFSET for code not in
 * a file. The count is that of a per-block execution callback adding the
 * block's instructions, as qemu's own counting plugin counts, so the total is
 * the same as that plugin's for the same run.
 *
 * Built by scripts/arm/bench.sh against the plugin header of the installed
 * qemu; uses only calls whose signatures are the same from qemu 7.2 to 10.0.
 */
#include <inttypes.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qemu-plugin.h>

QEMU_PLUGIN_EXPORT int qemu_plugin_version = QEMU_PLUGIN_VERSION;

/* One translation of a block. The same code may be translated more than
 * once (after a flush, or with other flags); the exit report adds them. */
struct block {
    uintptr_t host; /* host address of its first instruction; 0 if none */
    uint64_t guest; /* guest address of its first instruction */
    uint64_t insns;
    uint64_t runs; /* added to atomically: guest threads run in parallel */
};

/* Blocks live in chunks that never move: a block's address is its
 * execution callback's data. */
enum { CHUNK_BLOCKS = 4096 };
struct chunk {
    struct chunk* next;
    size_t used;
    struct block blocks[CHUNK_BLOCKS];
};

static struct chunk* chunks;
static size_t block_count;
static pthread_mutex_t chunks_lock = PTHREAD_MUTEX_INITIALIZER;

static struct block* new_block(void)
{
    struct block* b = NULL;
    pthread_mutex_lock(&chunks_lock);
    if (!chunks || chunks->used == CHUNK_BLOCKS) {
        struct chunk* c = calloc(1, sizeof *c);
        if (c) {
            c->next = chunks;
            chunks = c;
        }
    }
    if (chunks && chunks->used < CHUNK_BLOCKS) {
        b = &chunks->blocks[chunks->used++];
        block_count++;
    }
    pthread_mutex_unlock(&chunks_lock);
    return b;
}

static void block_ran(unsigned int vcpu_index, void* udata)
{
    (void)vcpu_index;
    struct block* b = udata;
    __atomic_fetch_add(&b->runs, 1, __ATOMIC_RELAXED);
}

static void block_translated(qemu_plugin_id_t id, struct qemu_plugin_tb* tb)
{
    (void)id;
    size_t n = qemu_plugin_tb_n_insns(tb);
    if (n == 0) {
        return;
    }
    struct block* b = new_block();
    if (!b) {
        qemu_plugin_outs("qemu_insn_profile: out of memory, counts are short\n");
        return;
    }
    struct qemu_plugin_insn* first = qemu_plugin_tb_get_insn(tb, 0);
    b->host = (uintptr_t)qemu_plugin_insn_haddr(first);
    b->guest = qemu_plugin_insn_vaddr(first);
    b->insns = n;
    qemu_plugin_register_vcpu_tb_exec_cb(tb, block_ran, QEMU_PLUGIN_CB_NO_REGS, b);
}

struct mapping {
    uintptr_t start, end;
    uint64_t offset;
    char* name;
};

/* The emulator's mappings, in rising order as the kernel lists them. */
static struct mapping* read_maps(size_t* count)
{
    FILE* f = fopen("/proc/self/maps", "r");
    struct mapping* maps = NULL;
    size_t n = 0, capacity = 0;
    char line[4352];
    *count = 0;
    if (!f) {
        return NULL;
    }
    while (fgets(line, sizeof line, f)) {
        uintptr_t start, end;
        uint64_t offset;
        int name_at = 0;
        if (sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %*s %" SCNx64 " %*s %*s %n", &start, &end, &offset,
                   &name_at) < 3) {
            continue;
        }
        char* name = line + name_at;
        name[strcspn(name, "\n")] = '\0';
        if (n == capacity) {
            capacity = capacity ? 2 * capacity : 256;
            struct mapping* grown = realloc(maps, capacity * sizeof *maps);
            if (!grown) {
                break;
            }
            maps = grown;
        }
        maps[n].start = start;
        maps[n].end = end;
        maps[n].offset = offset;
        maps[n].name = strdup(*name ? name : "[anon]");
        n++;
    }
    fclose(f);
    *count = n;
    return maps;
}

static const struct mapping* find_mapping(const struct mapping* maps, size_t n, uintptr_t address)
{
    size_t low = 0, high = n;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if (address < maps[mid].start) {
            high = mid;
        } else if (address >= maps[mid].end) {
            low = mid + 1;
        } else {
            return &maps[mid];
        }
    }
    return NULL;
}

/* One line of the report: blocks without a host address, or outside every
 * mapping, are given by guest address. */
struct row {
    uintptr_t host;
    uint64_t guest;
    uint64_t instructions;
};

static int by_address(const void* a, const void* b)
{
    const struct row *x = a, *y = b;
    if (x->host != y->host) {
        return x->host < y->host ? -1 : 1;
    }
    if (!x->host && x->guest != y->guest) {
        return x->guest < y->guest ? -1 : 1;
    }
    return 0;
}

static void write_row(const struct row* r, const struct mapping* maps, size_t n_maps)
{
    const struct mapping* m = r->host ? find_mapping(maps, n_maps, r->host) : NULL;
    char line[4480];
    if (m && m->name[0] != '[') {
        snprintf(line, sizeof line, "%" PRIu64 "\t0x%" PRIx64 "\t%s\n", r->instructions,
                 (uint64_t)(r->host - m->start) + m->offset, m->name);
    } else {
        snprintf(line, sizeof line, "%" PRIu64 "\t0x%" PRIx64 "\t%s\n", r->instructions, r->guest,
                 m ? m->name : "[unmapped]");
    }
    qemu_plugin_outs(line);
}

static void report(qemu_plugin_id_t id, void* userdata)
{
    (void)id;
    (void)userdata;
    size_t n_maps;
    struct mapping* maps = read_maps(&n_maps);
    struct row* rows = calloc(block_count ? block_count : 1, sizeof *rows);
    if (!rows) {
        qemu_plugin_outs("qemu_insn_profile: out of memory at exit, no report\n");
        return;
    }
    size_t n = 0;
    uint64_t total = 0;
    for (const struct chunk* c = chunks; c; c = c->next) {
        for (size_t i = 0; i < c->used; i++) {
            const struct block* b = &c->blocks[i];
            uint64_t runs = __atomic_load_n(&b->runs, __ATOMIC_RELAXED);
            if (runs) {
                rows[n].host = b->host;
                rows[n].guest = b->guest;
                rows[n].instructions = runs * b->insns;
                total += rows[n].instructions;
                n++;
            }
        }
    }
    qsort(rows, n, sizeof *rows, by_address);
    char line[96];
    snprintf(line, sizeof line, "# qemu_insn_profile: %" PRIu64 " instructions\n", total);
    qemu_plugin_outs(line);
    for (size_t i = 0; i < n;) {
        struct row merged = rows[i];
        size_t j = i + 1;
        for (; j < n && by_address(&rows[j], &merged) == 0; j++) {
            merged.instructions += rows[j].instructions;
        }
        write_row(&merged, maps, n_maps);
        i = j;
    }
    free(rows);
    for (size_t i = 0; i < n_maps; i++) {
        free(maps[i].name);
    }
    free(maps);
}

QEMU_PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t* info, int argc,
                                           char** argv)
{
    (void)info;
    (void)argv;
    if (argc != 0) {
        fprintf(stderr, "qemu_insn_profile: takes no arguments\n");
        return -1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, block_translated);
    qemu_plugin_register_atexit_cb(id, report, NULL);
    return 0;
}
