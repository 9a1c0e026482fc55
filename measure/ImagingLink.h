// The link to the imaging partner: its start as a separate program, the
// command lines sent to it, the protocol-version exchange and the time-out
// watch of the periodic task. Lines travel through the remote layer's batch
// files; the link only says what and when.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class ImagingCommMode : uint8_t { Idle = 0, Launched = 1, Polling = 2, Broken = 3 };

inline constexpr int32_t kLinkMajor_Photometry = 1;
inline constexpr int32_t kLinkMinor_Photometry = 9;
// The oldest partner this program works with.
inline constexpr int32_t kOldestMajor_Photometry = 1;
inline constexpr int32_t kOldestMinor_Photometry = 0;
inline constexpr double kLinkCheckPeriod_Photometry = 10.0;

// Where the link's effects go; the defaults send nothing and see no partner.
struct LinkPort_Photometry {
  void (*send)(std::string_view line, bool replacing);
  bool (*timedOut)();
  bool (*polling)();
  double (*now)();
  void (*notebook)(std::string_view line, bool highlighted);
  void (*alert)(std::string_view text);
  // Closes the photometry side down and sets the imaging kind to 0.
  void (*shutdown)();
  bool (*linkActive)();  // imaging or the camera link switched on
  bool (*acquiring)();
  bool (*imagingOn)();  // the ROI-imaging partner switched on ("ImagingKind" not 0)
};
void InstallLinkPort_Photometry(const LinkPort_Photometry& port);
// The port in force, for the acquisition's side of the link.
const LinkPort_Photometry& InstalledLinkPort_Photometry();

struct LinkState_Photometry {
  ImagingCommMode mode = ImagingCommMode::Idle;
  double readTime = 0.0;
  uint8_t debugLevel = 0;
};
extern LinkState_Photometry Link_Photometry;
// The debug level the switch file "ImagingDebug.On" sets: 0 without the
// file, 2 or 3 when its first line says so, 1 for anything else.
uint8_t DebugLevelOf_Photometry(bool fileExists, std::string_view firstLine);

// --- partner start --------------------------------------------------------------
// Starts the partner without a shell: a folder "<name>.app" runs its
// executable "<name>", anything else is run as it is. FALSE when it cannot
// be started; the process id otherwise (reaped by the protocol layer).
bool LaunchPartner_Photometry(const std::string& path, int32_t& pid);
// The link waits 10 s, then asks for the partner's version.
void PartnerStarted_Photometry();

// What starting a partner asks of the program; the defaults find no switch
// file, launch through LaunchPartner_Photometry and answer an alert with
// "Stop" (without a user nothing is left running half-linked).
struct StartPort_Photometry {
  // The first line of the switch file "ImagingName.On"; FALSE without the file.
  bool (*partnerName)(std::string& name);
  std::string (*fullPath)(const std::string& name);  // relative names from the default folder
  bool (*launch)(const std::string& path);
  // 1 "Quit" (offered only at start-up), 3 the stop button, anything else
  // when the alert could not be shown.
  int32_t (*choice)(const std::string& message, bool offerQuit, const std::string& stop);
  void (*deactivateImaging)();
  void (*deactivatePagemir)();
  void (*lockCommMode)();  // the Configuration window's mode item while a partner is linked
  // The partner ended the link: 1 "Quit", 2 "Stop Imaging", 3 "Restart
  // Imaging" (offered when `offerRestart`); anything else when the alert
  // could not be shown.
  int32_t (*partnerEnded)(const std::string& message, bool offerRestart);
  // The main menu's quit: asks about unsaved files, quits when the user agrees.
  void (*verifyShutdown)();
};
void InstallStartPort_Photometry(const StartPort_Photometry& port);
// Partners started by the default launch that have not ended yet.
int32_t RunningPartners_Photometry();
// Collects the partners that have ended, so that none lingers as a zombie;
// the periodic task calls it.
void ReapPartners_Photometry();
// Launches the ROI-imaging partner ("Glimwave", or the switch file's name,
// none for an empty one) when imaging is on; FALSE when the user chose to
// quit the start. A launch that fails asks whether to stop imaging.
bool ImagingStart_Photometry(bool atStartup, bool imagingOn);
// The same for the camera partner "Pagemir", without a switch file.
bool PagemirStart_Photometry(bool atStartup, bool pagemirOn);

// --- version --------------------------------------------------------------------
void ImagingGetVersion_Photometry(int32_t& major, int32_t& minor);
// A partner older than 1.0 is refused with the message and the imaging part
// is shut down. Returns TRUE when accepted.
bool GlimwaveCheckVersion_Photometry(int32_t major, int32_t minor);
std::string TooOldText_Photometry(int32_t major, int32_t minor);

// --- periodic task ----------------------------------------------------------------
void PeriodicLink_Photometry();
// The partner ended the batch communication: while imaging is on the user
// quits, stops imaging or restarts the partner (a failed restart asks again,
// without restarting); any other answer stops imaging. Pending ROI values
// are dropped.
void ImagingTerminated_Photometry();

// --- command lines ------------------------------------------------------------------
std::string ExposureLine_Photometry(double seconds);
std::string BinningLine_Photometry(int32_t index);
std::string SnapFormatLine_Photometry(int32_t format);
std::string FpsLine_Photometry(double fps);
std::string StartSeqLine_Photometry(std::string_view sequence, int32_t frames, int32_t group, int32_t series,
                                    int32_t binning, double exposure1, int32_t rows, std::string_view dataFile);
std::string TargetSelectedLine_Photometry(int32_t frame, int32_t group, int32_t series, std::string_view dataFile);
// Sends a camera line, unless no link is active or a series is acquired.
void SendCameraLine_Photometry(const std::string& line);
