#!/usr/bin/env python3
"""A member's doings at the demo service, one operation per call, as the e2e checks need them.

    python3 scripts/demo-api.py PORT CA_FILE USER PASSWORD ACTION [ARGUMENT]

ACTION: newest-poster (prints the user name of the poster of the board's newest message),
publish TEXT (prints the new message's id), deal ID (marks the member's message dealt),
chat-log PEER (prints the newest page of the member's chat history with PEER, one
"SENDER: TEXT" line per message, oldest first).
Exits non-zero when the service refuses.
"""
import argparse
import json
import ssl
import sys
import urllib.parse
import urllib.request

from options_lib import parse_arguments



def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("port", type=int)
    parser.add_argument("ca")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("action", choices=["newest-poster", "publish", "deal", "chat-log"])
    parser.add_argument("argument", nargs="?", default="")
    args = parse_arguments(parser)
    if args.action != "newest-poster" and not args.argument:
        parser.error(f"{args.action} needs its argument")
    port, ca, user, password, action = args.port, args.ca, args.user, args.password, args.action
    argument = args.argument
    context = ssl.create_default_context(cafile=ca)
    base = f"https://localhost:{port}/vd/"

    def post(path, data, kind="form"):
        if kind == "form":
            body, content_type = urllib.parse.urlencode(data).encode(), \
                "application/x-www-form-urlencoded"
        else:
            body, content_type = json.dumps(data).encode(), "application/json"
        request = urllib.request.Request(base + path, data=body, method="POST")
        request.add_header("Content-Type", content_type)
        with urllib.request.urlopen(request, context=context, timeout=15) as reply:
            answer = json.loads(reply.read().decode())
        assert answer["status"] == 0, (path, answer)
        return answer.get("data")

    login = post("user/login", {"username": user, "password": password,
                                "deviceid": "demo-api-device", "OS": "Linux"})
    token, userid = str(login["token"]), str(login["userid"])
    if action == "newest-poster":
        row = post("msg/get_sub", {"token": token, "type": "0", "offset": "0",
                                   "limit": "1"})["detail"][0]
        print(post("user/get_user_name", {"token": token, "userid": str(row["userid"])}))
    elif action == "publish":
        print(post("msg/upload/v2", {"token": token, "userid": userid, "type": "1",
                                     "content": argument}, "json"))
    elif action == "deal":
        post("msg/update", {"token": token, "id": argument, "action": "1"})
    elif action == "chat-log":
        logs = json.loads(post("user/get_chat_logs", {"token": token, "sender": user,
                                                      "receiver": argument, "limit": "20"}))
        for entry in reversed(logs):
            print(f"{entry['sender']}: {entry['content']}")
    else:
        sys.exit(f"demo-api.py: unknown action {action}")


if __name__ == "__main__":
    main()
