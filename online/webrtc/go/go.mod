module vandrel/webrtc

go 1.19
