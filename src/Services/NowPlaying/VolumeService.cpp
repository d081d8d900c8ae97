/*
 * Keeps the service bound to the default output. start() subscribes to default-output changes, and
 * each change re-attaches, so volume events from that device become onChange reports. The
 * service's own writes are reported through a zero-delay main-queue item, and a burst of writes
 * shares one report.
 */
#include "Services/NowPlaying/VolumeService.h"

#include "Platform/AudioDevices.h"

namespace vesk {

void VolumeService::start()
{
    if (started_)
        return;
    started_ = true;
    devices_->start();
    defaultDeviceListener_ = devices_->defaultOutputChanged.connect([this] { attachToDefaultDevice(); });
    attachToDefaultDevice();
}

void VolumeService::attachToDefaultDevice()
{
    // The previous output stops reporting before another one is listened to.
    deviceListener_.reset();
    ownWriteReport_.cancel();
    AudioDevices &service = *devices_;
    // A missing default leaves device_ at 0, which every reader and writer treats as no output.
    device_ = service.defaultOutput().value_or(0);
    if (device_ == 0)
        return;
    // The device is captured by value, so events from any device other than the one attached here
    // are ignored.
    const uint32_t attached = device_;
    deviceListener_ = service.volumeChanged.connect([this, attached](uint32_t changed) {
        if (changed == attached)
            reportChange();
    });
}

void VolumeService::reportChange()
{
    const auto level = volume();
    if (!level || !onChange)
        return;
    onChange(*level, isMuted().value_or(false));
}

std::optional<float> VolumeService::volume() const
{
    if (device_ == 0)
        return std::nullopt;
    return devices_->volume(device_);
}

std::optional<bool> VolumeService::isMuted() const
{
    if (device_ == 0)
        return std::nullopt;
    return devices_->isMuted(device_);
}

bool VolumeService::setVolume(float level)
{
    if (device_ == 0 || !devices_->setVolume(device_, level))
        return false;
    reportOwnWrite();
    return true;
}

bool VolumeService::setMuted(bool muted)
{
    if (device_ == 0 || !devices_->setMuted(device_, muted))
        return false;
    reportOwnWrite();
    return true;
}

void VolumeService::reportOwnWrite()
{
    // While a report is pending, further writes add nothing; it reads the level when it runs, so
    // it still carries the latest value.
    if (!ownWriteReport_.isPending())
        ownWriteReport_ = mainQueue().after(0, [this] { reportChange(); });
}

}  // namespace vesk
