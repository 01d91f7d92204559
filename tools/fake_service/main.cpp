// tulmo_fake_service: the stand-in cloud service as a program, for the demo and manual runs.
#include "fake_service.h"
#include "fault_option.h"
#include "json_text.h"
#include "shutdown_request.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

// Printed in full by --help.
constexpr const char *kUsage = R"(Usage: tulmo_fake_service [options] [JOBS_FILE]

A stand-in for the Tulmo cloud service on 127.0.0.1 only.
  POST /index.php        token check (cmd=chkAuth), poll (no cmd), confirmation (cmd=setSuccessPrint)
  GET  /factors/print    invoice PDF for a valid invoice token (?token=...&typ=1)
  /control/...           GET state, GET requests, POST|DELETE jobs, POST|DELETE faults[?kind=K],
                         POST replies {"chkAuth":TEXT|null,"confirm":TEXT}, POST shutdown

JOBS_FILE is a JSON array; each element is one entry of the poll reply, kept as written.

Options:
  --port N              port to listen on; 0 (default) lets the system pick one
  --port-file FILE      write the port chosen to FILE
  --record FILE         write each request (control API aside) as one JSON line to FILE:
                        seq, kind, method, target, headers in order, raw body
  --tls-cert FILE       serve https with this PEM certificate chain (needs --tls-key)
  --tls-key FILE        the certificate's PEM private key
  --pass TEXT           pass phrase expected (default: the agent's)
  --token TEXT          client token expected (default: test-client-token)
  --tulmo-id N          customer id expected (default 12)
  --pc-id N             client number expected (default 1)
  --cipher-key TEXT     key of the invoice token (default kotulkotul)
  --normal-interval MS  normalInterval of the token check's reply (default 5000)
  --error-interval MS   errorInterval of the token check's reply (default 10000)
  --chkauth-reply TEXT  whole body of an accepted token check's reply
  --confirm-reply TEXT  whole body of a confirmation's reply (default {"result":1})
  --invoice-pages N     pages of every invoice PDF (default 1)
  --fault OPTION        KIND:TYPE[:status=N][:delay=MS][:count=N][:content-type=T][:body=TEXT]
                        KIND chkAuth|poll|confirm|printPage; TYPE status|delay|garbage|truncate|drop;
                        count: next N requests of the kind (default all); body comes last.
                        May be given once per KIND.
  --help                this text

A mismatched pass, token, customer id or client number is answered {"result":0} for chkAuth
and 403 otherwise. The program prints "listening on 127.0.0.1:<port>" once it accepts requests
and runs until SIGINT, SIGTERM or POST /control/shutdown.
)";

// port and portFile stay outside ServiceOptions because the port is passed to start and the file
// is written only after it. Faults are kept as text and parsed once the service exists.
struct Arguments {
    tulmo::fake::ServiceOptions options;
    int port = 0;
    std::string portFile;
    std::string jobsFile;
    std::vector<std::string> faults;
};

// Requires the whole text to be a decimal integer in 32-bit range, so "--port 80x" or "--pc-id
// 3000000000" throws, and main then exits with status 2.
int ParseInt(const std::string &text, const std::string &option)
{
    const auto value = tulmo::fake::ParseWholeInt(text);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) {
        throw std::invalid_argument(option + " needs an integer, not " + text);
    }
    return static_cast<int>(*value);
}

// Every "--" option takes the next argument as its value, even one that begins with "--". "--help"
// prints the usage and exits 0 at once, ignoring later arguments. Any argument not starting "--"
// is taken as the jobs file, and the last one given wins.
Arguments ParseArguments(int argc, char **argv)
{
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::cout << kUsage;
            std::exit(0);
        }
        if (!option.starts_with("--")) {
            args.jobsFile = option;
            continue;
        }
        if (i + 1 >= argc) {
            throw std::invalid_argument(option + " needs a value");
        }
        const std::string value = argv[++i];
        auto &o = args.options;
        if (option == "--port") {
            args.port = ParseInt(value, option);
        } else if (option == "--port-file") {
            args.portFile = value;
        } else if (option == "--record") {
            o.recordPath = value;
        } else if (option == "--tls-cert") {
            o.tlsCertificateFile = value;
        } else if (option == "--tls-key") {
            o.tlsKeyFile = value;
        } else if (option == "--pass") {
            o.pass = value;
        } else if (option == "--token") {
            o.token = value;
        } else if (option == "--tulmo-id") {
            o.tulmoId = ParseInt(value, option);
        } else if (option == "--pc-id") {
            o.pcId = ParseInt(value, option);
        } else if (option == "--cipher-key") {
            o.cipherKey = value;
        } else if (option == "--normal-interval") {
            // normalInterval and errorInterval are int64_t, but read here through ParseInt, so
            // only 32-bit values are accepted.
            o.normalInterval = ParseInt(value, option);
        } else if (option == "--error-interval") {
            o.errorInterval = ParseInt(value, option);
        } else if (option == "--chkauth-reply") {
            o.chkAuthReply = value;
        } else if (option == "--confirm-reply") {
            o.confirmReply = value;
        } else if (option == "--invoice-pages") {
            o.invoicePages = static_cast<int>(ParseInt(value, option));
        } else if (option == "--fault") {
            args.faults.push_back(value);
        } else {
            throw std::invalid_argument("unknown option " + option + " (see --help)");
        }
    }
    return args;
}

} // namespace

// Arguments are parsed, the jobs file is loaded and the faults are set before start, so the very
// first request already sees them. Any exception, from a bad option to a failed bind, ends in one
// line on stderr and exit status 2.
int main(int argc, char **argv)
{
    try {
        const Arguments args = ParseArguments(argc, argv);

        // Called before start creates the background serving thread.
        tulmo::fake::CatchShutdownRequests();

        tulmo::fake::FakeService service(args.options);
        if (!args.jobsFile.empty()) {
            std::ifstream file(args.jobsFile, std::ios::binary);
            if (!file) {
                throw std::runtime_error("cannot read " + args.jobsFile);
            }
            std::stringstream text;
            text << file.rdbuf();
            const std::string jobs = text.str();
            // SplitJsonEntries would take a single non-array value as one entry, so this check
            // insists on an array. An empty or all-blank file fails here, and "[]" passes and adds
            // no jobs.
            if (jobs.find_first_not_of(" \t\r\n") == std::string::npos ||
                jobs[jobs.find_first_not_of(" \t\r\n")] != '[') {
                throw std::runtime_error(args.jobsFile + " must hold a JSON array");
            }
            for (const std::string &entry : tulmo::fake::SplitJsonEntries(jobs)) {
                service.addRawJob(entry);
            }
        }
        for (const std::string &option : args.faults) {
            // A malformed fault throws here, before anything listens.
            auto [kind, fault] = tulmo::fake::ParseFaultOption(option);
            service.setFault(kind, fault);
        }

        // With port 0 the system picks the port, and the value returned is the one written and
        // printed below.
        const int port = service.start(args.port);
        if (!args.portFile.empty()) {
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before "listening" is printed.
            std::ofstream(args.portFile) << port << '\n';
        }
        // std::endl flushes, so a program reading this output sees the line as soon as requests
        // are accepted.
        std::cout << "listening on 127.0.0.1:" << port << std::endl;

        tulmo::fake::WhenShutdownRequested([&service] { service.requestShutdown(); });
        // Blocks the main thread until a signal or POST /control/shutdown asks for shutdown; only
        // then is the service stopped.
        service.waitForShutdownRequest();
        service.stop();
        return 0;
    } catch (const std::exception &error) {
        std::cerr << "tulmo_fake_service: " << error.what() << '\n';
        return 2;
    }
}
