#!/usr/bin/env python3
"""Makes the fuzz targets' seed corpus (fuzz/corpus/) from replies of the fake service.

Run the web-client and feed tests with TOVAN_FAKE_REPLY_SAMPLES=FOLDER: the fake service keeps a
few bodies of each operation there. Then:  make-fuzz-corpus.py FOLDER
Each seed is [selector byte][reply], and one more per operation holds the reply, 0x1E and the
same reply cut in half, so the "failed parse after a good one" path is reached at once.
"""
import argparse
import os
import sys

from options_lib import parse_arguments



# The web reply target's readers, in the order of web_reply_fuzz.cpp, by operation.
WEB = {
    "user_logout": 0, "user_check_username": 1, "user_find_phone_num": 2,
    "user_find_account": 2, "user_get_auth_code": 2, "user_unlock_device": 2,
    "user_get_chat_logs": 3, "user_get_contact_info": 4, "user_get_last_contact": 5,
    "user_get_online_auth_status": 6, "user_get_permission": 7, "user_get_user_data": 8,
    "user_get_user_info": 9, "user_get_user_name": 10, "user_set_permission": 11,
    "user_update_userinfo": 12, "user_login": 13, "other_check_app_update": 14,
    "msg_delete_repeat_upload": 15, "msg_delete_repeat_all": 15, "msg_delete_muti_repeat": 15,
    "other_get_download_info": 16, "other_get_gif_advert": 17, "other_get_text_advert": 18,
    "other_get_enable_register": 19, "msg_get_repeat_upload_status": 20, "msg_upload_v2": 21,
    "user_register": 22, "msg_put_repeat_upload_v2": 23, "user_token_login": 24,
    "msg_update": 25, "user_upload_picture": 26,
}
# The feed target: even selectors read replies; selector >> 1 picks the type (% 3: page, new
# messages, search) and the view.
FEED = {
    "msg_get_sub": 0, "msg_get_init_data": 0, "msg_get_self_msgs": 0,
    "msg_get_self_init_data": 0, "msg_get_new_msgs": 2, "msg_get_self_new_msgs": 2,
    "msg_search": 4, "msg_fast_search": 4, "msg_get_search_init_data": 4,
    "msg_search_self": 4, "msg_get_search_self_init_data": 4,
}
PUSHES = [b'{"type":2,"count":2,"ids":[100,95]}', b'{"type":3,"count":1,"ids":[99]}',
          b'{"type":4,"count":1,"ids":[{"id":98,"type":3}]}', b'{"type":"4","count":"1",'
          b'"ids":[{"id":"97","type":"2"}]}']
LOG_LINES = [b"url=https://localhost/vd/user/register,post_data: username=li&password=pw",
             b'{"User":{"username":"u","password":"enc1:QUJD","token":"t"}}',
             b"<auth mechanism='PLAIN'>AGFsaWNlAHB3</auth>"]
# A name inside an authentication element whose value runs past the element's end. Written twice
# over, so that the member the target puts in the middle leaves a whole copy on either side.
AUTH_LOG_LINES = [b'<digest>a","password":"</digest>SECRET1"',
                  b"<password>x token=</password>SECRET2&y=1",
                  b"<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>\\\"token\\\":\\\""
                  b"</response>SECRET3\\\"}"]
MAX_SEED = 6000
# "LocalData" files: the defaults, and one with every part filled (an older plain password).
LOCAL_DATA = [
    '{"Keys":[],"SelfPosts":[],"User":{"username":"","password":"","token":""},"UIConfig":'
    '{"BackgroundColor":"16708839","FontColor":"0","KeyWordColor":"16711680","PhoneColor":"128",'
    '"FontName":"宋体","FontSize":"12","FontIndex":"0","PaddingIndex":"0","WordSpaceIndex":"0"},'
    '"Option":{"IsPlaySearchSound":"1","SoundOptClick":"0","ChatSendStyleIndex":"0","LogIndex":'
    '"0","SaveUser":"1","AutoLogin":"0","KeepRepeat":"1","KeepRepeatClick":"0",'
    '"DefaultUploadTypeIndex":"0","ClickAutoRepeatEnable":"0","AutoRepeatEnable":"1",'
    '"AutoRepeatTypeIndex":"1","AutoRepeatTimesIndex":"12"}}',
    '{"Keys":["上海","k2"],"SelfPosts":[{"type":"2","content":"上海→北京 \\n 13812345678"}],'
    '"User":{"username":"alice","password":"pw","token":"tk"},"UIConfig":{"BackgroundColor":"1",'
    '"FontColor":"2","KeyWordColor":"3","PhoneColor":"4","FontName":"黑体","FontSize":"14",'
    '"FontIndex":"2","PaddingIndex":"6","WordSpaceIndex":"10"},"Option":{"IsPlaySearchSound":"0",'
    '"SoundOptClick":"1","ChatSendStyleIndex":"1","LogIndex":"7","SaveUser":"0","AutoLogin":"1",'
    '"KeepRepeat":"0","KeepRepeatClick":"1","DefaultUploadTypeIndex":"3",'
    '"ClickAutoRepeatEnable":"1","AutoRepeatEnable":"0","AutoRepeatTypeIndex":"2",'
    '"AutoRepeatTimesIndex":"5"}}',
]


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", help="the folder of TOVAN_FAKE_REPLY_SAMPLES")
    args = parse_arguments(parser)
    if not os.path.isdir(args.folder):
        parser.error(f"no folder {args.folder}")
    samples, top = args.folder, os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus")
    kept = {}
    for name in sorted(os.listdir(samples)):
        # The fake service names a sample after its path: "/vd/user/login" -> "vd_user_login".
        stem = name.rsplit("-", 1)[0].removeprefix("vd_")
        with open(os.path.join(samples, name), "rb") as f:
            body = f.read()
        if len(body) <= MAX_SEED:
            kept.setdefault(stem, []).append(body)
    for stem, bodies in kept.items():
        # Successful replies first (the readers' whole path), shortest first, then one refusal.
        ok = sorted((b for b in bodies if b'"status":0' in b), key=len)
        refused = sorted((b for b in bodies if b'"status":0' not in b), key=len)
        bodies = (ok[:2] + refused[:1] + ok[2:3])[:3]
        for target, table in (("web_reply_fuzz", WEB), ("feed_reply_fuzz", FEED)):
            if stem not in table:
                continue
            selector = bytes([table[stem]])
            for i, body in enumerate(bodies):
                write(os.path.join(top, target), f"{stem}-{i}", selector + body)
            body = bodies[0]
            write(os.path.join(top, target), f"{stem}-then-cut",
                  selector + body + b"\x1e" + body[: len(body) // 2])
        if stem.startswith("user_") or stem.startswith("msg_get_sub"):
            write(os.path.join(top, "code_page_fuzz"), stem, bodies[0][:512])
    for i, push in enumerate(PUSHES):
        write(os.path.join(top, "feed_reply_fuzz"), f"push-{i}", b"\x01" + push)
    for i, line in enumerate(LOG_LINES):
        write(os.path.join(top, "log_mask_fuzz"), f"line-{i}", bytes([i * 4 + 1]) + line +
              b"\x1esecret123")
    for i, line in enumerate(AUTH_LOG_LINES):
        # Each of the four forms of the member once over the three lines and a fourth seed.
        write(os.path.join(top, "log_mask_fuzz"), f"auth-{i}", bytes([i * 5]) + line + line +
              b"\x1esecret123")
    write(os.path.join(top, "log_mask_fuzz"), "auth-3",
          bytes([3]) + AUTH_LOG_LINES[0] + AUTH_LOG_LINES[0] + b"\x1esecret123")
    for i, text in enumerate(LOCAL_DATA):
        units = text.encode("utf-16-le")
        write(os.path.join(top, "local_data_fuzz"), f"file-{i}",
              (len(units) // 2).to_bytes(4, "little") + units)
    write(os.path.join(top, "update_signature_fuzz"), "elf-start",
          b"\x07\x7fELF\x02\x01\x01" + bytes(40) + b"\x1e" + b"MCowBQYDK2VwAyEA")
    write(os.path.join(top, "code_page_fuzz"), "gbk-big5", "上海 北京 運價".encode("gbk",
          "replace") + "運價".encode("big5"))


if __name__ == "__main__":
    main()
