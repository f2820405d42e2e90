// The drive's reset and the mounted image.
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_diagnostics.h"
#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_models.h"
#include "devices/cdrom/cdrom_reference.h"

using namespace psx::cdrom;

namespace {

// replace: the mounted image gives way to disc (null leaves no disc).
void reset_drive(bool replace, iso_handle* disc) {
    Drive& d = g_drive;
    play_record_clear();
    d.ref = RefTiming{};
    // Chosen this early because the clock and cold_status branches below must see the new
    // selection.
    d.models = select_models_at_reset(g_tape);

    d.head = Head{};
    d.scdda = SourceCdda{};
    d.last_q_valid = false;

    d.params = ParamFifo{};
    d.response = ResponseFifo{};
    clear_sector_buffer();
    source_fifo_clear();

    d.speed.divisor = 1;
    d.index = 0;
    d.request = 0;
    d.enable = 0x1F;
    d.flag = kNoIrq;
    d.header = Header{};
    d.lid_open = false;
    d.shell_open_latch = false;
    d.tray.irq_pending = false;
    d.tray.deadline = 0;
    d.tray.notice = false;
    d.tray.notice_byte = 0;
    d.irq = Presentation{};
    d.delivered_lba = kNoLba;
    d.data_ready = DataReadyRecord{};
    silent_read_close();

    // Under the clock model the drive already counts as paused while playback is stopped; the
    // assignment near the end then sets the flag from the disc for every model.
    if (d.models.clock) d.paused = true;
    stop_cdda_playback();
    d.cdda = CddaPlayback{};
    d.xa_data_end = false;
    d.mode = 0;
    d.filter_file = 0;
    d.filter_channel = 0;
    d.muted = false;
    reset_xa_stream();
    reset_cd_audio_input();

    d.second = SecondResponse{};
    d.second_armed = 0;
    d.queue = QueuedCommand{};
    d.position = Msf{};
    d.far_setloc = false;
    d.read = ReadStream{};
    d.setloc = Msf{};
    d.setloc_lba = kNoLba;
    d.setloc_pending = false;
    warm_routes_reset();

    // Without replace the mounted disc and the stream generation stay as they are. With it, the
    // drive closes the old handle before taking the new one.
    if (replace) {
        if (d.disc) iso_close(d.disc);
        d.disc = disc;
        ++d.stream_generation; // a disc change
    }

    // Has to follow the disc swap, since has_disc must answer for the new image.
    if (d.models.cold_status)
        d.status = has_disc() ? 0x12 : kStatShellOpen;
    else
        d.status = has_disc() ? kStatMotor : kStatShellOpen;
    d.paused = has_disc();
    histories_reset();
    trace('N', has_disc() ? 1 : 0, 0);
}

} // namespace

extern "C" {

// A null path resets the drive and keeps the current disc.
void cdrom_init(const char* image_path) {
    // A failed open leaves no disc.
    reset_drive(image_path != nullptr, image_path ? iso_open(image_path) : nullptr);
}

// The drive takes over the handle: the next replacing reset closes it.
void cdrom_init_opened(iso_handle* disc) { reset_drive(true, disc); }

int cdrom_has_disc(void) { return has_disc() ? 1 : 0; }

} // extern "C"
