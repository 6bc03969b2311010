"""The default skin in one place: colours, fonts, every image (by id) and every window layout.

Changing the look means changing this file and running generate_skin.py, which draws the images into
resources/PNG and writes the layout files into resources/XML. The windowshots tool renders each window from them.

Coordinates are pixels in the window's client area. An image's size is the size of the control that shows it
(buttons and pictures take the size of their image).
"""

FONT = "WenQuanYi Micro Hei"
TITLE_SIZE = 20  # the title of every window that has one, so that the windows read as one family

# Colours as (r, g, b) or (r, g, b, a), 0-255.
PALETTE = {
    "key": (5, 5, 5),                 # the colour key of layered dialogs: pixels of exactly this colour are holes
    "shadow": (0, 0, 0),
    "frame_top": (34, 40, 56),        # window body gradient, top to bottom
    "frame_bottom": (18, 21, 30),
    "frame_edge": (78, 88, 116),      # the thin outer border
    "title_band": (26, 31, 44),
    "panel": (14, 17, 25),            # inset panels (server list, web page frame)
    "panel_edge": (58, 68, 94),
    "gold": (236, 190, 96),
    "gold_dark": (168, 118, 40),
    "text": (222, 228, 240),
    "text_dim": (140, 150, 172),
    "paper": (238, 233, 222),         # light wells behind texts that the registration form draws in black
    "paper_edge": (196, 186, 164),
    "steel_top": (58, 72, 104),       # ordinary buttons
    "steel_bottom": (34, 42, 64),
    "steel_edge": (96, 114, 156),
    "amber_top": (252, 200, 92),      # primary buttons
    "amber_bottom": (206, 120, 30),
    "amber_edge": (255, 226, 150),
    "amber_text": (58, 28, 6),
    "amber_text_deep": (30, 14, 2),   # on the darker pressed primary button
    "caption_white": (255, 255, 255),
    "caption_pressed": (210, 216, 230),
    "caption_grey_on_light": (222, 222, 222),  # on a disabled primary button (its picture turns mid grey)
    "caption_grey": (158, 160, 166),  # on a disabled steel button: dimmer than its enabled caption
    "label_grey": (132, 136, 146),    # a disabled check box's caption on the window body
    "bar_trough": (10, 12, 18),
    "bar_green_a": (60, 190, 110),
    "bar_green_b": (30, 130, 80),
    "bar_deep_a": (30, 128, 76),      # a darker green for bars that carry white text (4.9:1 and more)
    "bar_deep_b": (20, 96, 58),
    "bar_gold_a": (250, 196, 90),
    "bar_gold_b": (200, 120, 36),
    "new_badge": (214, 52, 48),
}

# Images by id. kind picks the drawing routine of generate_skin.py; the other keys are its parameters.
#   window:      a window background. "alpha" windows have rounded corners and a soft shadow in real alpha;
#                "keyed" windows (colour-keyed dialogs) fill their corners with the colour key; "opaque" ones are
#                plain rectangles. "labels" are texts baked into the picture where no control could draw them.
#   button:      a skinned button; the picture is only the shape: the control draws its caption from its own
#                text, in the caption style of the button's style (CAPTIONS) at the size "font" (13 unless given).
#   icon_button: a small title-bar button with a glyph.
#   check:       a check box (unchecked / checked picture); the control draws its caption beside the box.
#   bar:         a progress bar's back (trough) or fill picture; a fill under the bar's own text has no gloss.
#   picture:     a static picture (title, separator line, mark).
#   tile:        one of the nine pieces of the tiled pop-up frame (tile size TILE).
TILE = 48

MAIN_W, MAIN_H = 920, 600
MAIN_BODY = (16, 12, 888, 568)  # x, y, w, h of the window shape inside the shadow margin

IMAGES = {
    # --- main window -------------------------------------------------------------------------------------------
    1904800060: dict(kind="window", style="alpha", size=(MAIN_W, MAIN_H), body=MAIN_BODY, radius=14,
                     title="游戏登录器", subtitle="稳定 · 快速 · 安全",
                     panels=[(32, 76, 270, 392), (316, 76, 572, 336)],
                     rules=[(32, 476, 856)],
                     labels=[("服务器列表", 44, 94, 15, "gold"), ("窗口大小", 36, 512, 13, "text_dim"),
                             ("双击服务器名称可直接进入游戏", 490, 512, 12, "text_dim")]),
    1904800010: dict(kind="button", style="primary", size=(196, 72), font=30),
    1904800014: dict(kind="button", style="steel", size=(76, 32)),
    1904800018: dict(kind="button", style="steel", size=(76, 32)),
    1904800022: dict(kind="button", style="steel", size=(76, 32)),
    1904800026: dict(kind="button", style="steel", size=(76, 32)),
    1904800030: dict(kind="button", style="steel", size=(76, 32)),
    1904800075: dict(kind="button", style="steel", size=(76, 32)),
    1904800077: dict(kind="button", style="steel", size=(76, 32)),
    1904800034: dict(kind="button", style="steel", size=(96, 30)),
    1904800082: dict(kind="button", style="steel", size=(64, 22), font=11),
    1904800150: dict(kind="button", style="steel", size=(56, 22), font=11),
    1904800000: dict(kind="icon_button", size=(28, 24), glyph="close"),
    1904800004: dict(kind="icon_button", size=(28, 24), glyph="minimise"),
    1904800062: dict(kind="check", size=(18, 22), checked=False),
    1904800066: dict(kind="check", size=(18, 22), checked=True),
    1904800061: dict(kind="picture", style="badge", size=(24, 14), caption="新"),
    # --- update progress dialog ----------------------------------------------------------------------------------
    1904800154: dict(kind="window", style="keyed", size=(520, 172), radius=10,
                     rules=[(20, 34, 480)]),
    1904800008: dict(kind="bar", part="trough", size=(480, 16)),
    1904800009: dict(kind="bar", part="fill", size=(480, 16), colours=("bar_green_a", "bar_green_b")),
    1904800211: dict(kind="bar", part="trough", size=(480, 16)),
    1904800212: dict(kind="bar", part="fill", size=(480, 16), colours=("bar_gold_a", "bar_gold_b")),
    # --- repair choice -------------------------------------------------------------------------------------------
    1904800242: dict(kind="window", style="opaque", size=(420, 246), title="资源修复"),
    1904800220: dict(kind="button", style="steel", size=(110, 34), font=14),
    1904800224: dict(kind="button", style="steel", size=(110, 34), font=14),
    1904800232: dict(kind="button", style="steel", size=(110, 34), font=14),
    # --- installer (one background for its three pages) ----------------------------------------------------------
    1904800206: dict(kind="window", style="alpha", size=(600, 288), body=(14, 10, 572, 262), radius=12,
                     title="客户端安装", subtitle="首次运行需要安装游戏客户端"),
    1904800158: dict(kind="picture", style="line", size=(540, 4)),
    1904800312: dict(kind="button", style="primary", size=(220, 56), font=22),
    1904800313: dict(kind="button", style="steel", size=(220, 56), font=18),
    1904800314: dict(kind="button", style="steel", size=(90, 30)),
    1904800315: dict(kind="button", style="primary", size=(140, 40), font=17),
    1904800201: dict(kind="bar", part="trough", size=(520, 18)),
    1904800202: dict(kind="bar", part="fill", size=(520, 18), colours=("bar_deep_a", "bar_deep_b"), gloss=False),
    # --- message box ---------------------------------------------------------------------------------------------
    1904800236: dict(kind="window", style="opaque", size=(364, 164), accent=True),
    1904800228: dict(kind="button", style="primary", size=(96, 30)),
    1904800216: dict(kind="button", style="steel", size=(96, 30)),
    # --- pop-up web dialog: nine frame tiles and the title picture -----------------------------------------------
    1904800302: dict(kind="tile", piece="LT"),
    1904800303: dict(kind="tile", piece="RT"),
    1904800304: dict(kind="tile", piece="LB"),
    1904800305: dict(kind="tile", piece="RB"),
    1904800306: dict(kind="tile", piece="C"),
    1904800307: dict(kind="tile", piece="T"),
    1904800308: dict(kind="tile", piece="B"),
    1904800309: dict(kind="tile", piece="L"),
    1904800310: dict(kind="tile", piece="R"),
    1904800311: dict(kind="picture", style="title", size=(160, 30), caption="账号注册"),
    # --- registration forms --------------------------------------------------------------------------------------
    1904800316: dict(kind="window", style="form", size=(368, 496), body=(4, 2, 352, 484), radius=12,
                     title="注册新用户",
                     fields=[("账　　号", 68), ("密　　码", 114), ("确认密码", 143), ("真实姓名", 173),
                             ("姓名示例", 200), ("身份证号", 225), ("号码示例", 250), ("密保问题", 275),
                             ("密保答案", 300), ("电子邮箱", 328), ("手机号码", 355), ("验 证 码", 383)],
                     hint=("4~26位字母、数字、下划线、点或@", 128, 102),
                     chips=[(280, 200, 45, 22), (280, 250, 45, 22)], slot=(215, 383, 90, 22),
                     agreement=(74, 408, 236, 28)),
    1904800318: dict(kind="window", style="form", size=(368, 394), body=(4, 2, 352, 382), radius=12,
                     title="注册新用户",
                     fields=[("账　　号", 69), ("密　　码", 114), ("确认密码", 141), ("密保问题", 168),
                             ("密保答案", 196), ("电子邮箱", 224), ("手机号码", 250), ("验 证 码", 279)],
                     hint=("4~26位字母、数字、下划线、点或@", 128, 102),
                     chips=[], slot=(215, 279, 80, 22), agreement=(73, 305, 236, 28)),
    1904800317: dict(kind="button", style="primary", size=(186, 34), font=16),
    # --- favourite name window, pop-ups, login window ------------------------------------------------------------
    1904800319: dict(kind="window", style="alpha", size=(320, 168), body=(8, 6, 304, 150), radius=10,
                     title="添加收藏"),
    1904800321: dict(kind="window", style="opaque", size=(240, 420), title="我的收藏",
                     panels=[(8, 40, 224, 372)]),
    1904800322: dict(kind="window", style="opaque", size=(240, 420), title="最近玩过",
                     panels=[(8, 40, 224, 372)]),
    1904800320: dict(kind="window", style="alpha", size=(340, 250), body=(8, 6, 324, 236), radius=12,
                     title="账号登录",
                     labels=[("账　号", 40, 83, 14, "text_dim"), ("密　码", 40, 123, 14, "text_dim")]),
    1904800323: dict(kind="button", style="primary", size=(140, 36), font=17),
}

# How controls draw their captions, by the style of their picture: bold or not and the colour of each state
# (normal, hover, pressed, grey). Each is at least 4.5:1 on its state's picture where the caption sits (the
# middle of a button; the window body beside a check box). The layout rows of those controls carry the style.
CAPTIONS = {
    "primary": dict(bold=True, colours=("amber_text", "amber_text", "amber_text_deep", "caption_grey_on_light")),
    "steel": dict(bold=False, colours=("text", "caption_white", "caption_pressed", "caption_grey")),
    "check": dict(bold=False, colours=("text_dim", "text", "text", "label_grey")),
}
CAPTION_SIZE = 13  # the caption size of a button or check box that names none

# Layout files. Each control: UIID -> (UIType, ImageID, PosX, PosY, SizeX, SizeY) with optional extras
# (UIHint text, or scroll-bar attributes). Rows follow the control table's order for readability; the layout
# loader finds them by UIID. "class_pos" is the ClassProperty position (the window's own position where used).
# A row that shows a button or check box picture also gets that picture's caption style (see CAPTIONS).
HIDDEN = (0, 0, 0, 0)  # a control the window keeps out of sight (size 0)

LAYOUTS = {
    "OrvanceUI_Main": dict(window=0, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800060, 0, 0, MAIN_W, MAIN_H),
        ("CkbWindowMode", 3, 1904800062, 272, 501, 18, 22),
        ("CbxWndSizeList", 4, 0, 104, 500, 150, 24),
        ("TreeSvrList", 4, 0, 38, 110, 258, 354),
        ("CbxSvrList", 4, 0, *HIDDEN),
        ("BtnWebSite", 2, 1904800014, 318, 426, 76, 32),
        ("BtnRegister", 2, 1904800018, 400, 426, 76, 32),
        ("BtnPayMoney", 2, 1904800022, 482, 426, 76, 32),
        ("BtnFindPassword", 2, 1904800026, 564, 426, 76, 32),
        ("BtnRepair", 2, 1904800034, 376, 497, 96, 30),
        ("BtnContactUs", 2, 1904800075, 728, 426, 76, 32),
        ("BtnChangePassword", 2, 1904800030, 646, 426, 76, 32),
        ("BtnStartGame", 2, 1904800010, 690, 488, 196, 72),
        ("WebIntrGameWeb", 4, 0, 320, 80, 564, 328),
        ("BtnMainWndClose", 2, 1904800000, 864, 22, 28, 24),
        ("BtnMainWndMini", 2, 1904800004, 832, 22, 28, 24),
        ("RecentPosition", 1, 0, *HIDDEN),
        ("ImgServerListMarkNew", 1, 1904800061, 0, 0, 24, 14),
        ("WebRecent", 4, 0, *HIDDEN),
        ("WebFavorite", 4, 0, *HIDDEN),
        ("BtnRecent", 2, 0, *HIDDEN),
        ("BtnFavorite", 2, 0, *HIDDEN),
        ("BtnBBS", 2, 1904800077, 810, 426, 76, 32),
        ("stcCurVersion", 8, 0, 36, 540, 240, 18),
    ]),
    "OrvanceUI_Uping": dict(window=1, class_pos=(342, 170), controls=[
        ("ImgBackGround", 1, 1904800154, 0, 0, 520, 172),
        ("PrgCurFile", 8, 1904800008, 20, 66, 480, 16),
        ("PrgAllFile", 8, 1904800211, 20, 126, 480, 16),
        ("BtnSkipUpdate", 2, 0, *HIDDEN),
        ("StcDLStatus", 8, 0, 20, 42, 480, 20),
        ("StcDLCurFileName", 8, 0, 20, 84, 230, 18),
        ("StcUpStage", 8, 0, 20, 8, 300, 22),
        ("StcCurFilePct", 8, 0, 260, 84, 240, 18),
        ("StcAllFilePct", 8, 0, 380, 104, 120, 20),
        ("StcAllPrg", 8, 0, 20, 104, 60, 20),
        ("StcSkipUpdateNotice", 8, 0, 20, 147, 480, 18),
    ]),
    "OrvanceUI_Repair": dict(window=2, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800242, 0, 0, 420, 246),
        ("BtnRepairWndClose", 2, 1904800000, 382, 8, 28, 24),
        ("BtnQuickRepair", 2, 1904800220, 24, 62, 110, 34),
        ("BtnFullRepair", 2, 1904800224, 24, 122, 110, 34),
        ("BtnErrorCheck", 2, 1904800232, 24, 182, 110, 34),
        ("StcQuickRepair", 8, 0, 150, 70, 250, 40),
        ("StcFullRepair", 8, 0, 150, 130, 250, 40),
        ("StcErrorCheck", 8, 0, 150, 190, 250, 40),
    ]),
    "OrvanceUI_Install1": dict(window=3, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800206, 0, 0, 600, 288),
        ("LineImg", 8, 1904800158, 30, 60, 540, 4),
        ("BtnInstallWndMini", 2, 1904800004, 518, 22, 28, 24),
        ("BtnInstallWndClose", 2, 1904800000, 550, 22, 28, 24),
        ("BtnOnekeyInstall", 2, 1904800312, 60, 116, 220, 56),
        ("BtnCustomInstall", 2, 1904800313, 320, 116, 220, 56),
        ("StcOneKeyInstall", 8, 0, 30, 184, 270, 44),
        ("StcCustomInstall", 8, 0, 300, 184, 270, 44),
    ]),
    "OrvanceUI_Install2": dict(window=4, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800206, 0, 0, 600, 288),
        ("LineImg", 8, 1904800158, 30, 60, 540, 4),
        ("BtnInstallWndMini", 2, 1904800004, 518, 22, 28, 24),
        ("BtnInstallWndClose", 2, 1904800000, 550, 22, 28, 24),
        ("EdtSelSaveDir", 8, 0, 40, 130, 400, 30),
        ("StcSelSaveDir", 8, 0, 40, 100, 240, 22, "请选择保存目录:"),
        ("BtnSelSaveDir", 2, 1904800314, 452, 130, 90, 30),
        ("BtnNext", 2, 1904800315, 230, 210, 140, 40),
    ]),
    "OrvanceUI_Install3": dict(window=5, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800206, 0, 0, 600, 288),
        ("LineImg", 8, 1904800158, 30, 60, 540, 4),
        ("BtnInstallWndMini", 2, 1904800004, 518, 22, 28, 24),
        ("BtnInstallWndClose", 2, 1904800000, 550, 22, 28, 24),
        ("StcLoading", 8, 0, 40, 110, 520, 22),
        ("PrgLoading", 8, 1904800201, 40, 142, 520, 18),
        ("BtnCancel", 2, 1904800216, 252, 210, 96, 30),
    ]),
    # The message box and the two registration forms keep the positions their windows were designed with.
    "OrvanceUI_MsgBox": dict(window=6, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800236, 0, 0, 261, 206),
        ("BtnOK", 2, 1904800228, 126, 112, 90, 22),
        ("BtnCancel", 2, 1904800216, 238, 112, 87, 22),
        ("StcMsg", 8, 0, 16, 28, 336, 68),
    ]),
    "OrvanceUI_Register": dict(window=7, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 0, 0, 0, 351, 383),
        ("LT", 8, 1904800302, 0, 0, TILE, TILE),
        ("RT", 8, 1904800303, 0, 0, TILE, TILE),
        ("LB", 8, 1904800304, 0, 0, TILE, TILE),
        ("RB", 8, 1904800305, 0, 0, TILE, TILE),
        ("T", 8, 1904800307, 0, 0, TILE, TILE),
        ("C", 8, 1904800306, 0, 0, TILE, TILE),
        ("B", 8, 1904800308, 0, 0, TILE, TILE),
        ("L", 8, 1904800309, 0, 0, TILE, TILE),
        ("R", 8, 1904800310, 0, 0, TILE, TILE),
        ("ImgTitle", 8, 1904800311, 96, 9, 160, 30),
        ("BtnRegisterWndClose", 2, 1904800000, 311, 12, 28, 24),
        ("WebRegisterWeb", 4, 0, 13, 50, 324, 321),
    ]),
    "OrvanceUI_RegisterWnd": dict(window=8, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800316, 0, -1, 261, 206),
        ("btnRegist", 2, 1904800317, 83, 442, 90, 22),
        ("btnClose", 2, 1904800000, 316, 17, 1, 1),
        ("editAccount", 4, 0, 128, 68, 160, 22),
        ("editPwd", 4, 0, 128, 114, 160, 22),
        ("editPwdCheck", 4, 0, 128, 143, 160, 22),
        ("editUserName", 4, 0, 128, 173, 160, 22),
        ("stcUserName", 8, 0, 128, 200, 160, 22),
        ("stcCopyUser", 8, 0, 292, 200, 45, 22),
        ("editIDNO", 4, 0, 128, 225, 160, 22),
        ("stcIDNO", 8, 0, 128, 250, 160, 22),
        ("stcCopyIDNO", 8, 0, 292, 250, 45, 22),
        ("comboQuest", 8, 0, 129, 275, 160, 19),
        ("editAnswer", 4, 0, 128, 300, 160, 22),
        ("editMail", 4, 0, 128, 328, 160, 22),
        ("editPhone", 4, 0, 128, 355, 160, 22),
        ("editValidateNumber", 4, 0, 128, 383, 80, 22),
        ("StcValidateNumber", 4, 0, 215, 383, 90, 22),
        ("btnCheck", 3, 1904800062, 80, 410, 18, 22),
        ("stcLink", 8, 0, 100, 412, 200, 22),
    ]),
    "OrvanceUI_RegisterWndWithoutIDNO": dict(window=9, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800318, 0, 0, 261, 206),
        ("btnRegist", 2, 1904800317, 81, 336, 90, 22),
        ("btnClose", 2, 1904800000, 316, 18, 1, 1),
        ("editAccount", 8, 0, 128, 69, 160, 22),
        ("editPwd", 8, 0, 128, 114, 160, 22),
        ("editPwdCheck", 8, 0, 128, 141, 160, 22),
        ("editUserName", 4, 0, 0, 0, 0, 0),
        ("stcUserName", 8, 0, 0, 0, 0, 0),
        ("stcCopyUser", 8, 0, 0, 0, 0, 0),
        ("editIDNO", 8, 0, 0, 0, 0, 0),
        ("stcIDNO", 8, 0, 0, 0, 0, 0),
        ("stcCopyIDNO", 8, 0, 0, 0, 0, 0),
        ("comboQuest", 8, 0, 128, 168, 160, 22),
        ("editAnswer", 8, 0, 128, 196, 160, 22),
        ("editMail", 8, 0, 128, 224, 160, 22),
        ("editPhone", 8, 0, 128, 250, 160, 22),
        ("editValidateNumber", 8, 0, 128, 279, 80, 22),
        ("StcValidateNumber", 8, 0, 215, 279, 80, 22),
        ("btnCheck", 3, 1904800062, 79, 307, 18, 22),
        ("stcLink", 8, 0, 99, 310, 200, 22),
    ]),
    "OrvanceUI_Favorite": dict(window=10, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800319, 0, 0, 320, 168),
        ("BtnSetName", 2, 1904800228, 57, 112, 96, 30),
        ("BtnCancel", 2, 1904800216, 167, 112, 96, 30),
        ("StcName", 8, 0, 24, 73, 70, 22),
        ("Edit", 4, 0, 96, 72, 196, 24),
    ]),
    "OrvanceUI_RecentWeb": dict(window=11, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800321, 0, 0, 240, 420),
        ("WebShow", 4, 0, 8, 40, 224, 372),
        ("BtnClose", 2, 1904800000, 204, 8, 28, 24),
    ]),
    "OrvanceUI_Login": dict(window=12, class_pos=(0, 0), controls=[
        ("ImgBackGround", 1, 1904800320, 0, 0, 340, 250),
        ("CkbRememberName", 3, 1904800062, 110, 149, 18, 22),
        ("BtnRegister", 2, 1904800018, 220, 186, 76, 32),
        ("BtnLogin", 2, 1904800323, 60, 184, 140, 36),
        ("BtnLoginClose", 2, 1904800000, 288, 16, 28, 24),
        ("EditUserName", 4, 0, 104, 70, 196, 26),
        ("EditPassword", 4, 0, 104, 110, 196, 26),
    ]),
}
