#include "app/ShellServices.h"

#include "online/ServerConnection.h"

namespace
{
    // The server connection's process-wide object. Its monitor (the periodic probe and the update
    // jobs that end in serverInfoReceived) is not part of it yet, so start and stop have nothing to
    // run.
    class ProcessServer final : public ShellServer
    {
    public:
        bool addListener (ConnectionListener* l) override { return ServerConnection::getInstance().addListener (l); }
        bool removeListener (ConnectionListener* l) override { return ServerConnection::getInstance().removeListener (l); }
        void start() override {}
        void stop() override {}
    };

    // Until the device model is part of the application, the shell sees no device: the state stays
    // Offline and the device operations do nothing.
    class AbsentDevice final : public ShellDevice
    {
    public:
        DeviceState getState() override { return DeviceState::Offline; }
        bool isConnected() override { return false; }
        uint32_t getDeviceId() override { return 0; }
        std::string getLastError() override { return "-"; }
        void initialize() override {}
        void disconnect() override {}
        void shutdown() override {}
        void enterEditorPage() override {}
        void leaveEditorPage() override {}
        void allInitialize() override {}
        bool addListener (TonvaraDeviceDelegate*) override { return true; }
        bool removeListener (TonvaraDeviceDelegate*) override { return true; }
    };
}

ShellServices ShellServices::process()
{
    static ProcessServer server;
    static AbsentDevice device;
    return { device, server };
}
